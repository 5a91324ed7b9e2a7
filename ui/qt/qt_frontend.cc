// The Qt application object and the window factory.
#include "ui/qt/qt_frontend.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <future>
#include <memory>

#include "ui/qt/launcher_dlg.h"
#include "ui/qt/skin.h"

namespace ui {

namespace {

std::future<void>& FontConfigurationRead() {
  static std::future<void> read;
  return read;
}

}  // namespace

void StartQtWarmUp() {
  if (FontConfigurationRead().valid()) return;
  // The labels' font can't be matched before the system's font
  // configuration is read (dozens of files, several milliseconds): read
  // first, on the pictures' thread, the toolkit finds it read.
  auto read = std::make_shared<std::promise<void>>();
  FontConfigurationRead() = read->get_future();
  PrefetchBuiltInPictures([read] {
    FcInit();
    read->set_value();
  });
}

std::unique_ptr<engine::LauncherWindow> MakeQtWindow(int& argc, char** argv,
                                                     std::optional<std::string> launcher_path,
                                                     std::optional<std::string> pass_through) {
  static QApplication* app = [&] {
    // No Qt::AA_ShareOpenGLContexts here: it would load the OpenGL drivers
    // before the first paint. The page module's loader makes the shared
    // context the page needs once the window shows (page_loader.cc).
    StartQtWarmUp();
    return new QApplication(argc, argv);
  }();
  (void)app;
  // Waited for: read by the toolkit meanwhile, the font configuration would
  // be read a second time.
  FontConfigurationRead().wait();
  return std::make_unique<CLauncherDlg>(std::move(launcher_path), std::move(pass_through));
}

}  // namespace ui
