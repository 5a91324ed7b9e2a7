// The window front-end of the Windows builds: the Win32 window, unless
// LAUNCHER_UI=console or a first argument --console asks for the console.
#include <cstdio>
#include <string>

#include "platform/process.h"
#include "ui/main/window_frontend.h"
#include "ui/win32/win32_frontend.h"

namespace ui {

namespace {

bool WantWin32Window(int* argc, char** argv) {
  if (*argc > 1 && std::string(argv[1]) == "--console") {
    for (int i = 1; i + 1 < *argc; ++i) argv[i] = argv[i + 1];
    argv[--*argc] = nullptr;
    // The Qt window's choice, which a Windows build never makes, still says
    // what it says when LAUNCHER_UI asks for Qt or is misspelt.
    return WantQtWindow(false);
  }
  std::string wanted = platform::GetEnv("LAUNCHER_UI");
  if (wanted == "console") return false;
  if (!wanted.empty() && wanted != "window" && wanted != "qt") {
    std::fputs("launcher: LAUNCHER_UI must be console or window; using the window\n", stderr);
  }
  return true;
}

std::unique_ptr<engine::LauncherWindow> MakeWindow(int&, char**,
                                                   std::optional<std::string> launcher_path,
                                                   std::optional<std::string> pass_through) {
  return MakeWin32Window(std::move(launcher_path), std::move(pass_through));
}

}  // namespace

const WindowFrontEnd& LinkedWindowFrontEnd() {
  static const WindowFrontEnd win32 = {WantWin32Window, StartWin32WarmUp, MakeWindow};
  return win32;
}

}  // namespace ui
