// The window front-end that this build links, as the program's main sees
// it: the Qt window (Linux builds with Qt), the Win32 window (Windows
// builds) or none (the console alone). Each of frontends_qt.cc,
// frontends_win32.cc and frontends_none.cc defines LinkedWindowFrontEnd;
// CMake compiles the one that fits the build into the program, so main
// itself has no build conditions.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/startup.h"

namespace ui {

struct WindowFrontEnd {
  // True when this run shows the window rather than the console, from
  // LAUNCHER_UI, the display and (on Windows) a first argument --console,
  // which it takes out of `*argc` and `argv` so that it is no part of the
  // pass-through text. Says on standard error, in one line, when a wish
  // can't be met or LAUNCHER_UI has an unknown word. Main thread, once.
  bool (*wanted)(int* argc, char** argv);
  // Starts, on threads of its own, what the window's first paint would
  // otherwise wait for. Main thread, as early as the run knows it will
  // show the window; optional (make starts it when nobody did).
  void (*warm_up)();
  // Makes the launcher window. Main thread; `argc` and `argv` must outlive
  // it (a toolkit may keep them).
  std::unique_ptr<engine::LauncherWindow> (*make)(int& argc, char** argv,
                                                  std::optional<std::string> launcher_path,
                                                  std::optional<std::string> pass_through);
};

// This build's window front-end; its `wanted` is false on every run of a
// build without a window (and `make` is never called then).
const WindowFrontEnd& LinkedWindowFrontEnd();

// The choice between the Qt window and the console: LAUNCHER_UI=qt or
// console, else the window when a display is there (DISPLAY or
// WAYLAND_DISPLAY). Without a Qt window in the build (`have_qt` false) the
// answer is always the console, and a run that asks for Qt hears so.
bool WantQtWindow(bool have_qt);

}  // namespace ui
