// The transparent label: text only, over the dialog's background.
#include "ui/win32/transparent_static.h"

#include "platform/win32/win32_util.h"

namespace ui::win32 {

void CTransparentStatic::Place(HWND parent, const RECT& rect) {
  if (parent_) InvalidateRect(parent_, &rect_, FALSE);
  parent_ = parent;
  rect_ = rect;
  if (parent_) InvalidateRect(parent_, &rect_, FALSE);
}

void CTransparentStatic::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  wide_ = platform::win32::Widen(text);
  // The dialog repaints the whole area, background first.
  if (parent_) InvalidateRect(parent_, &rect_, FALSE);
}

void CTransparentStatic::Paint(HDC dc, HFONT font) const {
  if (wide_.empty()) return;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, color_);
  RECT r = rect_;
  DrawTextW(dc, wide_.c_str(), static_cast<int>(wide_.size()), &r,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (old) SelectObject(dc, old);
}

}  // namespace ui::win32
