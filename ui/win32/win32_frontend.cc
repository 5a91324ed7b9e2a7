// The Windows window front-end's factory.
#include "ui/win32/launcher_dlg.h"  // first: see there

#include "ui/win32/win32_frontend.h"

#include <windows.h>

#include <thread>

namespace ui {

namespace {

// Per-monitor DPI awareness where the system has it (version 2, else 1),
// else the system's DPI awareness.
void BecomeDpiAware() {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  auto set_context = reinterpret_cast<SetContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (set_context) {
    if (set_context(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))) ||  // per monitor v2
        set_context(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3)))) {   // per monitor
      return;
    }
  }
  SetProcessDPIAware();
}

// The process's first call that needs the display loads the system's
// display driver and connects it to the display: tens of milliseconds under
// Wine, which the window's creation would otherwise wait for. Made on a
// thread of its own while the main thread reads the configuration.
void StartDisplayWarmUp() {
  std::thread([] { GetSystemMetrics(SM_CXSCREEN); }).detach();
}

}  // namespace

void StartWin32WarmUp() {
  // Once; the awareness before the other threads make any window or
  // device context.
  static const bool started = (BecomeDpiAware(), StartDisplayWarmUp(), true);
  (void)started;
  win32::PrefetchBuiltInPictures();
}

std::unique_ptr<engine::LauncherWindow> MakeWin32Window(std::optional<std::string> launcher_path,
                                                        std::optional<std::string> pass_through) {
  StartWin32WarmUp();
  return std::make_unique<win32::CLauncherDlg>(std::move(launcher_path), std::move(pass_through));
}

}  // namespace ui
