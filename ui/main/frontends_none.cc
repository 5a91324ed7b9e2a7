// The window front-end of the builds without a window: none, the console
// shows every run (and a run that asks for the Qt window hears why).
#include "ui/main/window_frontend.h"

namespace ui {

const WindowFrontEnd& LinkedWindowFrontEnd() {
  static const WindowFrontEnd none = {
      [](int*, char**) { return WantQtWindow(false); }, [] {},
      [](int&, char**, std::optional<std::string>, std::optional<std::string>)
          -> std::unique_ptr<engine::LauncherWindow> { return nullptr; }};
  return none;
}

}  // namespace ui
