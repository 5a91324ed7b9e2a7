// CTransparentStatic on Windows: a one-line label without a background of
// its own. The dialog paints it over its background picture; changing the
// text repaints the label's area of the dialog, background first, so a
// shorter text leaves nothing of a longer one. Window's thread only.
#pragma once

#include <windows.h>

#include <string>

namespace ui::win32 {

class CTransparentStatic {
 public:
  // The dialog that paints the label and the label's area in its client
  // coordinates.
  void Place(HWND parent, const RECT& rect);
  // Replaces the text (UTF-8) and has the parent repaint the label's area.
  void SetText(const std::string& text);
  const std::string& text() const { return text_; }
  void SetTextColor(COLORREF color) { color_ = color; }
  COLORREF text_color() const { return color_; }
  const RECT& rect() const { return rect_; }

  // Paints the text with `font`: left-aligned, vertically centred, one line,
  // clipped to the label, no background.
  void Paint(HDC dc, HFONT font) const;

 private:
  HWND parent_ = nullptr;
  RECT rect_ = {};
  std::string text_;
  std::wstring wide_;
  COLORREF color_ = RGB(0, 0, 0);
};

}  // namespace ui::win32
