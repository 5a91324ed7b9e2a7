// The Qt application object and the window factory.
#include "ui/qt/qt_frontend.h"

#include <QApplication>

#include "ui/qt/launcher_dlg.h"
#include "ui/qt/skin.h"

namespace ui {

std::unique_ptr<engine::LauncherWindow> MakeQtWindow(int& argc, char** argv,
                                                     std::optional<std::string> launcher_path,
                                                     std::optional<std::string> pass_through) {
  static QApplication* app = [&] {
    // No Qt::AA_ShareOpenGLContexts here: it would load the OpenGL drivers
    // before the first paint. The page module's loader makes the shared
    // context the page needs once the window shows (page_loader.cc).
    InitSkinResources();
    return new QApplication(argc, argv);
  }();
  (void)app;
  // The background is the largest picture: read while the engine loads its
  // configuration.
  PrefetchBuiltInPicture(QStringLiteral("background.png"));
  return std::make_unique<CLauncherDlg>(std::move(launcher_path), std::move(pass_through));
}

}  // namespace ui
