// The window channel on Windows: real top-level windows. An endpoint is a
// hidden window of the given class and title, owned by a thread of its own
// that runs its message loop; FindWindowW finds it (also another program's,
// such as the real downloader's dialog) and PostMessageW posts to it.
#include "platform/window_channel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/clock.h"
#include "platform/win32/win32_util.h"

namespace platform {
namespace {

constexpr uint64_t kPostPatienceMs = 1000;
constexpr wchar_t kDialogClass[] = L"#32770";

// Messages handed to the endpoint's handler: commands, close requests and
// the application ranges (WM_USER and up).
bool Forwarded(UINT message) {
  return message == WM_COMMAND || message == WM_CLOSE || message >= WM_USER;
}

}  // namespace

struct WindowEndpoint::State {
  Handler handler;
  std::thread thread;
  std::atomic<HWND> window{nullptr};
  DWORD thread_id = 0;

  static State* Of(HWND window) {
    return reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  // One procedure for both kinds of windows: a dialog's (returns TRUE when
  // handled) and a registered class's.
  bool Deliver(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!Forwarded(message)) return false;
    handler(WindowMessage{message, static_cast<int64_t>(wparam), static_cast<int64_t>(lparam)});
    return true;
  }
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(window, GWLP_USERDATA, lparam);
      return TRUE;
    }
    State* state = Of(window);
    return state && state->Deliver(window, message, wparam, lparam) ? TRUE : FALSE;
  }
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    State* state = Of(window);
    if (state && state->Deliver(window, message, wparam, lparam)) return 0;
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND Create(const std::wstring& window_class, const std::wstring& title);
  void Run(const std::wstring& window_class, const std::wstring& title, std::atomic<int>* ready);
};

// A hidden window of the class: a dialog from an in-memory template for the
// standard dialog class, else a window of a class registered here.
HWND WindowEndpoint::State::Create(const std::wstring& window_class, const std::wstring& title) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (window_class == kDialogClass) {
    // DLGTEMPLATE, then empty menu and class arrays and the title.
    alignas(4) WORD buffer[512] = {};
    auto* tmpl = reinterpret_cast<DLGTEMPLATE*>(buffer);
    tmpl->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    tmpl->cx = 200;
    tmpl->cy = 100;
    WORD* p = reinterpret_cast<WORD*>(tmpl + 1);
    *p++ = 0;  // no menu
    *p++ = 0;  // the standard dialog class
    size_t room = static_cast<size_t>(buffer + 512 - p) - 1;
    size_t n = std::min(title.size(), room);
    for (size_t i = 0; i < n; ++i) *p++ = title[i];
    *p = 0;
    HWND window = CreateDialogIndirectParamW(instance, tmpl, nullptr, DialogProc,
                                             reinterpret_cast<LPARAM>(this));
    if (window && title.size() > n) SetWindowTextW(window, title.c_str());
    return window;
  }
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = window_class.c_str();
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  return CreateWindowExW(0, window_class.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                         CW_USEDEFAULT, 200, 100, nullptr, nullptr, instance, this);
}

void WindowEndpoint::State::Run(const std::wstring& window_class, const std::wstring& title,
                                std::atomic<int>* ready) {
  HWND created = Create(window_class, title);
  if (!created) {
    win32::SetErrnoFromLastError();
    ready->store(-1);
    return;
  }
  window.store(created);
  ready->store(1);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == created && Forwarded(msg.message)) {
      DispatchMessageW(&msg);
    } else if (!IsDialogMessageW(created, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  window.store(nullptr);
  DestroyWindow(created);
}

WindowEndpoint::WindowEndpoint() = default;
WindowEndpoint::~WindowEndpoint() { Close(); }

bool WindowEndpoint::Open(const std::string& window_class, const std::string& title,
                          Handler handler) {
  Close();
  std::wstring wide_class = win32::WidenName(window_class);
  std::wstring wide_title = win32::WidenName(title);
  if (FindWindowW(wide_class.c_str(), wide_title.c_str())) return false;
  auto state = std::make_unique<State>();
  state->handler = std::move(handler);
  std::atomic<int> ready{0};
  State* raw = state.get();
  state->thread = std::thread(
      [raw, wide_class, wide_title, &ready] { raw->Run(wide_class, wide_title, &ready); });
  while (ready.load() == 0) SleepMs(1);
  if (ready.load() < 0) {
    state->thread.join();
    return false;
  }
  state->thread_id = GetWindowThreadProcessId(state->window.load(), nullptr);
  state_ = std::move(state);
  return true;
}

void WindowEndpoint::Close() {
  if (!state_) return;
  PostThreadMessageW(state_->thread_id, WM_QUIT, 0, 0);
  if (state_->thread.joinable()) state_->thread.join();
  state_.reset();
}

bool WindowEndpoint::is_open() const { return state_ != nullptr; }

WindowHandle FindWindowEndpoint(const std::string& window_class, const std::string& title) {
  HWND window =
      FindWindowW(win32::WidenName(window_class).c_str(), win32::WidenName(title).c_str());
  if (!window) return WindowHandle{};
  char text[32];
  std::snprintf(text, sizeof text, "hwnd:%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return WindowHandle{text};
}

bool PostWindowMessage(const WindowHandle& window, uint32_t message, int64_t wparam,
                       int64_t lparam) {
  if (window.address.rfind("hwnd:", 0) != 0) return false;
  auto hwnd = reinterpret_cast<HWND>(
      static_cast<uintptr_t>(std::strtoull(window.address.c_str() + 5, nullptr, 16)));
  uint64_t start = NowMs();
  for (;;) {
    if (PostMessageW(hwnd, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)))
      return true;
    DWORD error = GetLastError();
    if (error != ERROR_NOT_ENOUGH_QUOTA || NowMs() - start > kPostPatienceMs) {
      win32::SetErrnoFromWin32(error);
      return false;
    }
    SleepMs(10);
  }
}

}  // namespace platform
