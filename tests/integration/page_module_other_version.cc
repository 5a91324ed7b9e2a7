// A page module of the next interface version: the window test puts it
// beside the launcher, which must refuse it without making its view.
#include <QtGlobal>
#include <cstdlib>

#include "ui/qt/page_module.h"

extern "C" {

Q_DECL_EXPORT int launcher_page_interface() { return ui::kPageInterfaceVersion + 1; }

Q_DECL_EXPORT ui::PageView* launcher_page_create(int, QWidget*, ui::PageHost*, std::atomic<bool>*) {
  std::abort();  // a launcher that checks the version never gets here
}
}
