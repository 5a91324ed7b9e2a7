// The page module with one addition: as it loads, it asks the launcher's
// window to close, as the player's close or another program's close request
// may arrive while the module and the web engine load. The window test puts
// it beside the launcher in place of the real module.
#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

namespace {

// Runs while the launcher loads the module, on the window's thread.
const bool kCloseRequested = [] {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) QCoreApplication::postEvent(window, new QCloseEvent);
  }
  return true;
}();

}  // namespace
