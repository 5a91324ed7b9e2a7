// The picture progress bar's window and painting.
#include "ui/win32/pic_progress.h"

namespace ui::win32 {

namespace {

constexpr wchar_t kClassName[] = L"LauncherPicProgress";

}  // namespace

CPicProgress::~CPicProgress() {
  if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
}

bool CPicProgress::Create(HWND parent, const RECT& rect, const std::wstring& name) {
  static const ATOM registered = [] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  if (!registered) return false;
  hwnd_ = CreateWindowExW(0, kClassName, name.c_str(), WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  if (!hwnd_) return false;
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

void CPicProgress::SetPictures(const Picture* track, const Picture* fill) {
  track_ = track;
  fill_ = fill;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

bool CPicProgress::SetPos(int32_t n) {
  if (!model_.SetPos(n)) return false;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  return true;
}

void CPicProgress::Paint(HDC dc) const {
  RECT client;
  GetClientRect(hwnd_, &client);
  int w = client.right;
  int h = client.bottom;
  if (track_) track_->Draw(dc, RECT{0, 0, w, h});
  int f = model_.FillWidth(w);
  if (f > 0 && fill_) fill_->Draw(dc, RECT{0, 0, f, h});
}

LRESULT CALLBACK CPicProgress::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* bar = reinterpret_cast<CPicProgress*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the track covers every pixel
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // the window under the bar takes its clicks (dragging)
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (bar) bar->Paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace ui::win32
