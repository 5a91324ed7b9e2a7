// The launcher window's look on Windows: the dialog window, its shape,
// pictures, controls, font, DPI changes, painting and dragging.
#include "ui/win32/launcher_dlg.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/app_state.h"
#include "core/launcher_table.h"
#include "platform/trace.h"
#include "platform/win32/win32_util.h"
#include "ui/layout/layout.h"
#include "ui/layout/texts.h"
#include "ui/win32/window_messages.h"

namespace ui::win32 {

namespace {

std::wstring Text(const char* key) { return platform::win32::Widen(core::GetText(key)); }

COLORREF LabelColor() {
  uint32_t c = layout::kLabelColor;
  return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

RECT ToRect(const layout::Rect& r, int dpi) {
  layout::Rect s = layout::Scale(r, dpi);
  return RECT{s.x, s.y, s.right(), s.bottom()};
}

// The window's dots per inch (the system's where the system can't tell a
// window's own).
int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static auto get = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = get ? get(hwnd) : 0;
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
  }
  return dpi > 0 ? static_cast<int>(dpi) : layout::kBaseDpi;
}

// True when a font family of that name is installed.
bool HasFontFamily(const std::wstring& family) {
  if (family.empty() || family.size() >= LF_FACESIZE) return false;
  LOGFONTW wanted = {};
  wanted.lfCharSet = DEFAULT_CHARSET;
  family.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

}  // namespace

CLauncherDlg::CLauncherDlg(std::optional<std::string> launcher_path,
                           std::optional<std::string> pass_through, engine::ProcessOptions options)
    : process_(std::make_unique<engine::Process>(std::move(launcher_path), pass_through,
                                                 std::move(options))) {
  heal_ = std::make_unique<engine::HealInWindow>(*process_, [this](Notification n, bool sent) {
    if (sent) {
      DoSend(std::move(n));
    } else {
      DoPost(std::move(n));
    }
  });
  skin_dir_ = process_->config().configDir + "/skin";
  auto load = [this](const char* name) { return LoadSkinPicture(skin_dir_, name); };
  background_ = load("background.png");
  icon_picture_ = load("icon.png");
  start_pictures_[0] = load("start.png");
  start_pictures_[1] = load("start_hover.png");
  start_pictures_[2] = load("start_disabled.png");
  minimise_pictures_[0] = load("minimise.png");
  minimise_pictures_[1] = load("minimise_hover.png");
  close_pictures_[0] = load("close.png");
  close_pictures_[1] = load("close_hover.png");
  track_ = load("progress_track.png");
  fill_ = load("progress_fill.png");
}

bool CLauncherDlg::MakeWindow() {
  if (hwnd_) return true;
  // A window of the standard dialog class made directly, not from a
  // template (a template's dialog units make the dialog manager start the
  // font machinery before the first paint): a popup without frame or
  // caption, a task-bar entry, a system menu and minimising.
  hwnd_ = CreateWindowExW(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, L"#32770", L"",
                          WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU |
                              WS_MINIMIZEBOX,
                          0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd_) return false;
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(DialogProc));
  SetWindowTextW(hwnd_, Text(layout::kTitleKey).c_str());
  if (!icon_picture_.null()) {
    ICONINFO info = {};
    info.fIcon = TRUE;
    // An all-opaque mask (zero bits) of the picture's size.
    std::vector<BYTE> zeros(static_cast<size_t>((icon_picture_.width() + 15) / 16) * 2 *
                            static_cast<size_t>(icon_picture_.height()));
    HBITMAP mask =
        CreateBitmap(icon_picture_.width(), icon_picture_.height(), 1, 1, zeros.data());
    info.hbmColor = icon_picture_.bitmap();
    info.hbmMask = mask;
    icon_ = mask ? CreateIconIndirect(&info) : nullptr;
    if (mask) DeleteObject(mask);
    if (icon_) {
      SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
      SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    }
  }
  dpi_ = WindowDpi(hwnd_);
  CreateControls();
  ApplyDpi();
  return true;
}

void CLauncherDlg::CreateControls() {
  using State = CPicButtion::State;
  // Tab order follows creation: start, minimise, close.
  start_.Create(hwnd_, layout::kStartId, ToRect(layout::kStartRect, dpi_),
                Text(layout::kStartNameKey));
  start_.SetPicture(State::kNormal, &start_pictures_[0]);
  start_.SetPicture(State::kPressed, &start_pictures_[0]);
  start_.SetPicture(State::kHover, &start_pictures_[1]);
  start_.SetPicture(State::kDisabled, &start_pictures_[2]);
  EnableWindow(start_.hwnd(), FALSE);
  struct Small {
    CPicButtion* button;
    uint32_t id;
    layout::Rect rect;
    const char* name_key;
    Picture* pictures;
  } smalls[] = {{&minimise_, layout::kMinimiseId, layout::kMinimiseRect, layout::kMinimiseNameKey,
                 minimise_pictures_},
                {&close_, layout::kCloseId, layout::kCloseRect, layout::kCloseNameKey,
                 close_pictures_}};
  for (CPicButtion* b : {&start_, &minimise_, &close_}) b->SetBackdrop(&background_);
  for (const Small& s : smalls) {
    s.button->Create(hwnd_, static_cast<int>(s.id), ToRect(s.rect, dpi_), Text(s.name_key));
    s.button->SetPicture(State::kNormal, &s.pictures[0]);
    s.button->SetPicture(State::kPressed, &s.pictures[0]);
    s.button->SetPicture(State::kDisabled, &s.pictures[0]);
    s.button->SetPicture(State::kHover, &s.pictures[1]);
  }
  progress_.Create(hwnd_, ToRect(layout::kProgressRect, dpi_), Text(layout::kProgressNameKey));
  progress_.SetPictures(&track_, &fill_);
  progress_.SetRange(100);
  progress_.SetPos(0);
  for (CTransparentStatic* label :
       {&status_, &rate_, &game_version_, &latest_version_, &news_unavailable_}) {
    label->SetTextColor(LabelColor());
  }
  status_.SetText(layout::kFirstStatusText);
  rate_.SetText(layout::kFirstRateText);
  game_version_.SetText(layout::kFirstGameVersionText);
}

void CLauncherDlg::ApplyDpi() {
  int width = background_.null() ? layout::kDefaultWidth : background_.width();
  int height = background_.null() ? layout::kDefaultHeight : background_.height();
  SetWindowPos(hwnd_, nullptr, 0, 0, layout::Scale(width, dpi_), layout::Scale(height, dpi_),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The system owns the region once it is set; none leaves the rectangle.
  if (HRGN shape = ShapeRegion(background_, dpi_)) SetWindowRgn(hwnd_, shape, TRUE);
  struct Placed {
    HWND hwnd;
    layout::Rect rect;
  } placed[] = {{start_.hwnd(), layout::kStartRect},
                {minimise_.hwnd(), layout::kMinimiseRect},
                {close_.hwnd(), layout::kCloseRect},
                {progress_.hwnd(), layout::kProgressRect}};
  for (const Placed& p : placed) {
    RECT r = ToRect(p.rect, dpi_);
    if (p.hwnd) MoveWindow(p.hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  for (CPicButtion* b : {&start_, &minimise_, &close_}) b->SetDpi(dpi_);
  status_.Place(hwnd_, ToRect(layout::kStatusRect, dpi_));
  rate_.Place(hwnd_, ToRect(layout::kRateRect, dpi_));
  game_version_.Place(hwnd_, ToRect(layout::kGameVersionRect, dpi_));
  latest_version_.Place(hwnd_, ToRect(layout::kLatestVersionRect, dpi_));
  // The quiet line sits at the top left of the page's place.
  layout::Rect news = layout::kBrowserRect;
  news.height = 16;
  news_unavailable_.Place(hwnd_, ToRect(news, dpi_));
  page_.Move(ToRect(layout::kBrowserRect, dpi_));
  ApplyFont();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void CLauncherDlg::ApplyFont() {
  // The labels' family from the text table; the system's message font
  // when that family isn't installed.
  LOGFONTW font = {};
  std::wstring family = Text(layout::kFontKey);
  if (HasFontFamily(family)) {
    family.copy(font.lfFaceName, LF_FACESIZE - 1);
  } else {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      std::copy(std::begin(metrics.lfMessageFont.lfFaceName),
                std::end(metrics.lfMessageFont.lfFaceName), font.lfFaceName);
    }
  }
  font.lfHeight = -MulDiv(layout::kLabelPointSize, dpi_, 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  HFONT made = CreateFontIndirectW(&font);
  if (!made) return;
  if (font_) DeleteObject(font_);
  font_ = made;
}

void CLauncherDlg::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client;
  GetClientRect(hwnd_, &client);
  if (background_.null()) {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  } else {
    // The background at the screen's scale (unscaled at 100 %) from the
    // client area's origin; only the part being repainted.
    const RECT& d = ps.rcPaint;
    if (dpi_ == layout::kBaseDpi) {
      background_.DrawPart(dc, d, d);
    } else {
      // The whole picture stretched, clipped to what is being repainted:
      // whole-picture stretching keeps it aligned with the scaled shape.
      RECT all = {0, 0, layout::Scale(background_.width(), dpi_),
                  layout::Scale(background_.height(), dpi_)};
      IntersectClipRect(dc, d.left, d.top, d.right, d.bottom);
      background_.Draw(dc, all);
    }
  }
  for (const CTransparentStatic* label :
       {&status_, &rate_, &game_version_, &latest_version_, &news_unavailable_}) {
    label->Paint(dc, font_);
  }
  EndPaint(hwnd_, &ps);
  if (!painted_) {
    painted_ = true;
    platform::Trace({"window", "painted"});
    if (initialised_) PostMessageW(hwnd_, kStartPage, 0, 0);
  }
}

INT_PTR CALLBACK CLauncherDlg::DialogProc(HWND hwnd, UINT message, WPARAM wparam,
                                          LPARAM lparam) {
  auto* dlg = reinterpret_cast<CLauncherDlg*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!dlg || !dlg->hwnd_) return FALSE;
  LRESULT result = 0;
  if (!dlg->OnMessage(message, wparam, lparam, &result)) return FALSE;
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

bool CLauncherDlg::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_ERASEBKGND:
      *result = 1;  // WM_PAINT covers the whole area
      return true;
    case WM_PAINT:
      Paint();
      return true;
    case WM_NCHITTEST:
      // Every point that no control covers drags the window.
      *result = HTCAPTION;
      return true;
    case WM_NCLBUTTONDBLCLK:
      return true;  // a double click on the background does nothing
    case WM_QUERYDRAGICON:
      *result = reinterpret_cast<LRESULT>(icon_);
      return true;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      for (CPicButtion* b : {&start_, &minimise_, &close_}) {
        if (item->hwndItem == b->hwnd()) b->Draw(*item);
      }
      *result = TRUE;
      return true;
    }
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wparam) ? HIWORD(wparam) : dpi_;
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyDpi();
      return true;
    }
    case WM_COMMAND:
      OnCommand(wparam, lparam);
      return true;
    case WM_CLOSE:
      StopAndExit();
    default:
      return OnNotificationMessage(message, wparam, lparam, result);
  }
}

}  // namespace ui::win32
