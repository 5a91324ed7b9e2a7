// A page module of the next interface version: the window test puts it
// beside the launcher, which must refuse it without making its view.
#include <cstdlib>

#include "ui/qt/page_module.h"

// Exported whatever the build's default symbol visibility is.
#define PAGE_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {

PAGE_MODULE_EXPORT int launcher_page_interface() { return ui::kPageInterfaceVersion + 1; }

PAGE_MODULE_EXPORT ui::PageView* launcher_page_create(int, QWidget*, ui::PageHost*,
                                                      std::atomic<bool>*) {
  std::abort();  // a launcher that checks the version never gets here
}
}
