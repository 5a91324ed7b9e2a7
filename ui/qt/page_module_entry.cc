// The page module's two exported entry points (launcher-page.so): its
// interface version and the factory of its view. Nothing else of it is
// visible outside.
#include <QtGlobal>

#include "ui/qt/html_ctrl.h"
#include "ui/qt/page_module.h"

extern "C" {

Q_DECL_EXPORT int launcher_page_interface() { return ui::kPageInterfaceVersion; }

Q_DECL_EXPORT ui::PageView* launcher_page_create(int interface_version, QWidget* parent,
                                                 ui::PageHost* host, std::atomic<bool>* loaded) {
  if (interface_version != ui::kPageInterfaceVersion) return nullptr;
  return new ui::CHtmlCtrl(parent, host, loaded);
}
}

// The signatures above are the ones the launcher looks up.
static_assert(std::is_same_v<decltype(&launcher_page_interface), LauncherPageInterfaceFn>);
static_assert(std::is_same_v<decltype(&launcher_page_create), LauncherPageCreateFn>);
