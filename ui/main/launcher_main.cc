// The launcher program: picks the front-end (LAUNCHER_UI=qt|console; by
// default the Qt window when this build has it and a display is there; on
// Windows the Win32 window unless LAUNCHER_UI=console or a first argument
// --console asks for the console) and runs start-up with it; --verify and
// --repair run the console's check or repair of the installation instead.
#include <cstdio>
#include <memory>
#include <string>

#include "core/launcher_table.h"
#include "engine/startup.h"
#include "platform/fault.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "ui/console/console_window.h"
#include "ui/console/heal_console.h"
#if LAUNCHER_WITH_QT
#include "ui/qt/qt_frontend.h"
#endif
#if LAUNCHER_WITH_WIN32
#include "ui/win32/win32_frontend.h"
#endif

namespace {

#if LAUNCHER_WITH_QT
constexpr bool kHaveQt = true;
#else
constexpr bool kHaveQt = false;
#endif

// True when the Qt window is the front-end of this run.
bool WantQt() {
  std::string wanted = platform::GetEnv("LAUNCHER_UI");
  if (wanted == "console") return false;
  if (wanted == "qt") {
    if (!kHaveQt) std::fputs("launcher: this build has no Qt window; using the console\n", stderr);
    return kHaveQt;
  }
  if (!wanted.empty()) {
    std::fputs("launcher: LAUNCHER_UI must be console or qt; using the default\n", stderr);
  }
  bool display =
      !platform::GetEnv("DISPLAY").empty() || !platform::GetEnv("WAYLAND_DISPLAY").empty();
  return kHaveQt && display;
}

#if LAUNCHER_WITH_WIN32
// True when the Windows window is the front-end of this run: unless
// LAUNCHER_UI=console or the first argument is --console (which is taken
// out of the arguments, so it is no part of the pass-through text).
bool WantWin32Window(int* argc, char** argv) {
  if (*argc > 1 && std::string(argv[1]) == "--console") {
    for (int i = 1; i + 1 < *argc; ++i) argv[i] = argv[i + 1];
    argv[--*argc] = nullptr;
    return false;
  }
  std::string wanted = platform::GetEnv("LAUNCHER_UI");
  if (wanted == "console") return false;
  if (!wanted.empty() && wanted != "window" && wanted != "qt") {
    std::fputs("launcher: LAUNCHER_UI must be console or window; using the window\n", stderr);
  }
  return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  platform::LoadFaultPlanFromEnvironment();
  if (argc == 2 && engine::IsHealOption(argv[1])) {
    int status = 0;
    {
      ui::HealConsole console;
      status = engine::RunHealCommand(argv[1], console);
    }
    core::ReleaseLauncherTable();
    platform::Trace({"exit", std::to_string(status)});
    return status;
  }
#if LAUNCHER_WITH_WIN32
  bool win32 = WantWin32Window(&argc, argv);
  [[maybe_unused]] bool qt = !win32 && WantQt();
#else
  [[maybe_unused]] bool qt = WantQt();
#endif
#if LAUNCHER_WITH_QT
  if (qt) ui::StartQtWarmUp();
#endif
#if LAUNCHER_WITH_WIN32
  if (win32) ui::StartWin32WarmUp();
#endif
  engine::WindowFactory make_window =
      [&](std::optional<std::string> launcher_path,
          std::optional<std::string> pass_through) -> std::unique_ptr<engine::LauncherWindow> {
#if LAUNCHER_WITH_QT
    if (qt) return ui::MakeQtWindow(argc, argv, std::move(launcher_path), std::move(pass_through));
#endif
#if LAUNCHER_WITH_WIN32
    if (win32) return ui::MakeWin32Window(std::move(launcher_path), std::move(pass_through));
#endif
    return std::make_unique<ui::ConsoleWindow>(std::move(launcher_path), std::move(pass_through));
  };
  int status = engine::RunStartup(argc, argv, make_window);
  core::ReleaseLauncherTable();
  platform::Trace({"exit", std::to_string(status)});
  return status;
}
