// The picture button: state choice, painting, hover tracking.
#include "ui/win32/pic_button.h"

namespace ui::win32 {

namespace {

constexpr wchar_t kSelf[] = L"LauncherPicButton";

}  // namespace

CPicButtion::~CPicButtion() {
  if (hwnd_ && IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    RemovePropW(hwnd_, kSelf);
  }
}

bool CPicButtion::Create(HWND parent, int id, const RECT& rect, const std::wstring& name) {
  hwnd_ = CreateWindowExW(0, L"BUTTON", name.c_str(),
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          GetModuleHandleW(nullptr), nullptr);
  if (!hwnd_) return false;
  // The button's own procedure, with the hover tracking in front of it.
  SetPropW(hwnd_, kSelf, this);
  original_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
  return true;
}

void CPicButtion::SetPicture(State state, const Picture* picture) {
  pictures_[static_cast<int>(state)] = picture;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

CPicButtion::State CPicButtion::CurrentState(bool down) const {
  return layout::ChooseButtonState(hwnd_ && IsWindowEnabled(hwnd_), down, hover_);
}

void CPicButtion::Draw(const DRAWITEMSTRUCT& item) const {
  State state = layout::ChooseButtonState((item.itemState & ODS_DISABLED) == 0,
                                          (item.itemState & ODS_SELECTED) != 0, hover_);
  const Picture* picture = pictures_[static_cast<int>(state)];
  const RECT& r = item.rcItem;
  if (picture && !picture->null()) {
    // From the top-left corner, at the screen's scale, clipped to the item.
    int w = layout::Scale(picture->width(), dpi_);
    int h = layout::Scale(picture->height(), dpi_);
    int save = SaveDC(item.hDC);
    IntersectClipRect(item.hDC, r.left, r.top, r.right, r.bottom);
    if (picture->has_alpha()) DrawBackdrop(item.hDC, r);
    picture->Draw(item.hDC, RECT{r.left, r.top, r.left + w, r.top + h});
    RestoreDC(item.hDC, save);
  }
  if ((item.itemState & ODS_FOCUS) && show_focus_ && !(item.itemState & ODS_NOFOCUSRECT)) {
    // Keyboard focus: a dotted frame, so Tab shows where it is.
    RECT focus = r;
    InflateRect(&focus, -2, -2);
    DrawFocusRect(item.hDC, &focus);
  }
}

void CPicButtion::DrawBackdrop(HDC dc, const RECT& r) const {
  if (!backdrop_ || backdrop_->null()) return;
  // The button's place in its parent, whose origin the backdrop starts at.
  POINT at = {0, 0};
  MapWindowPoints(hwnd_, GetParent(hwnd_), &at, 1);
  if (dpi_ == layout::kBaseDpi) {
    backdrop_->DrawPart(dc, r, RECT{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y});
    return;
  }
  // The whole backdrop stretched as the parent stretches it, clipped to
  // the button (the caller clips), so that both line up.
  backdrop_->Draw(dc, RECT{-at.x, -at.y, layout::Scale(backdrop_->width(), dpi_) - at.x,
                           layout::Scale(backdrop_->height(), dpi_) - at.y});
}

void CPicButtion::OnMouseMove() {
  if (tracking_) return;
  tracking_ = true;
  InvalidateRect(hwnd_, nullptr, FALSE);
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof track;
  track.dwFlags = TME_HOVER | TME_LEAVE;
  track.hwndTrack = hwnd_;
  track.dwHoverTime = 1;
  TrackMouseEvent(&track);
}

LRESULT CALLBACK CPicButtion::Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* button = static_cast<CPicButtion*>(GetPropW(hwnd, kSelf));
  if (!button) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_MOUSEMOVE:
      button->OnMouseMove();
      break;
    case WM_MOUSEHOVER:
      button->hover_ = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_MOUSELEAVE:
      button->tracking_ = false;
      button->hover_ = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers the button
    default:
      break;
  }
  return CallWindowProcW(button->original_, hwnd, message, wparam, lparam);
}

}  // namespace ui::win32
