// The Windows window front-end as the program's main sees it, without
// Windows types: the per-monitor DPI awareness and the launcher window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/startup.h"

namespace ui {

// Starts, on threads of their own, what the window's first paint would
// otherwise wait for: its built-in pictures decoded, the display driver
// loaded and connected. Main thread, as early as the program knows it will
// show the window; once (later calls do nothing). MakeWin32Window starts it
// when nobody did.
void StartWin32WarmUp();

// Makes the process per-monitor DPI aware (once; before any window) and
// a launcher window. Main thread.
std::unique_ptr<engine::LauncherWindow> MakeWin32Window(std::optional<std::string> launcher_path,
                                                        std::optional<std::string> pass_through);

}  // namespace ui
