// The choice between the Qt window and the console, which the builds
// without a Qt window make too (to say that they can't show it).
#include <cstdio>
#include <string>

#include "platform/process.h"
#include "ui/main/window_frontend.h"

namespace ui {

bool WantQtWindow(bool have_qt) {
  std::string wanted = platform::GetEnv("LAUNCHER_UI");
  if (wanted == "console") return false;
  if (wanted == "qt") {
    if (!have_qt) std::fputs("launcher: this build has no Qt window; using the console\n", stderr);
    return have_qt;
  }
  if (!wanted.empty()) {
    std::fputs("launcher: LAUNCHER_UI must be console or qt; using the default\n", stderr);
  }
  bool display =
      !platform::GetEnv("DISPLAY").empty() || !platform::GetEnv("WAYLAND_DISPLAY").empty();
  return have_qt && display;
}

}  // namespace ui
