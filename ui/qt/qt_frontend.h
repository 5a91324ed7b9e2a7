// The Qt front-end as the program's main sees it, without Qt types: makes
// the application object on first use and the launcher window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/startup.h"

namespace ui {

// Starts, on threads of their own, what the window's first paint would
// otherwise wait for: its pictures decoded and the font configuration
// read. Main thread, as early as the program knows it will show the
// window; makes no Qt object. MakeQtWindow starts it when nobody did.
void StartQtWarmUp();

// Makes the Qt application object (once; `argc` and `argv` must outlive
// it) and a launcher window. Main thread.
std::unique_ptr<engine::LauncherWindow> MakeQtWindow(int& argc, char** argv,
                                                     std::optional<std::string> launcher_path,
                                                     std::optional<std::string> pass_through);

}  // namespace ui
