// The window front-end of the builds with the Qt window.
#include "ui/main/window_frontend.h"
#include "ui/qt/qt_frontend.h"

namespace ui {

const WindowFrontEnd& LinkedWindowFrontEnd() {
  static const WindowFrontEnd qt = {[](int*, char**) { return WantQtWindow(true); }, StartQtWarmUp,
                                    MakeQtWindow};
  return qt;
}

}  // namespace ui
