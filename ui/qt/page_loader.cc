// Loading the page module, and the page host's default answers.
#include "ui/qt/page_loader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <filesystem>

#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/trace.h"

// Qt's own setter of the contexts' common share context, exported by
// QtGui for its modules (the web engine reads it when it loads) but
// declared only in a header that Debian doesn't ship.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace ui {

namespace {

// The web engine draws through OpenGL contexts shared with one made for
// the whole application. Qt makes that one while the application object is
// built when asked to (Qt::AA_ShareOpenGLContexts), which loads the OpenGL
// drivers before the window's first paint; the launcher makes it here
// instead, just before the page module loads. False when no context can be
// made.
bool EnsureShareContext() {
  if (QOpenGLContext::globalShareContext()) return true;
  auto* context = new QOpenGLContext(qApp);
  if (!context->create()) {
    delete context;
    return false;
  }
  qt_gl_set_global_share_context(context);
  return true;
}

}  // namespace

void CHtml_Host_Handlers::AppCommand(int, const std::string&) {}

void CHtml_Host_Handlers::Alert(const std::string& text) {
  platform::ShowMessageBox(text, "Caption", platform::Buttons::kOk, nullptr);
}

std::string PageUnavailable() {
  // The owner of /proc/self is the effective user where that exists.
  bool root = QFileInfo(QStringLiteral("/proc/self")).ownerId() == 0;
  if (root && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    return "running as root, the page needs QTWEBENGINE_DISABLE_SANDBOX=1; showing no page";
  }
  return "";
}

std::string PageModulePath() {
  std::string own = platform::OwnProgramPath();
  if (own.empty()) return "";
  return (std::filesystem::path(own).parent_path() / LAUNCHER_PAGE_MODULE).string();
}

PageView* LoadPageView(const std::string& module_path, QWidget* parent, PageHost* host,
                       std::atomic<bool>* loaded, std::string* why) {
  QString path = QString::fromStdString(module_path);
  // Only a file of that exact, absolute name: QLibrary would search the
  // library path for a bare name.
  if (module_path.empty() || !QFileInfo(path).isAbsolute() || !QFileInfo(path).isFile()) {
    platform::Trace({"pagemodule", "missing", module_path});
    *why = "the page module " + module_path + " is missing; showing no page";
    return nullptr;
  }
  if (!EnsureShareContext()) {
    platform::Trace({"pagemodule", "noopengl", module_path});
    *why = "no OpenGL context can be made for the page; showing no page";
    return nullptr;
  }
  QLibrary library(path);
  if (!library.load()) {
    std::string error = library.errorString().toStdString();
    platform::Trace({"pagemodule", "unloadable", module_path, error});
    *why =
        "the page module " + module_path + " could not be loaded (" + error + "); showing no page";
    return nullptr;
  }
  auto version =
      reinterpret_cast<LauncherPageInterfaceFn>(library.resolve(kLauncherPageInterfaceSymbol));
  auto create = reinterpret_cast<LauncherPageCreateFn>(library.resolve(kLauncherPageCreateSymbol));
  int found = version ? version() : 0;
  PageView* view =
      found == kPageInterfaceVersion && create ? create(found, parent, host, loaded) : nullptr;
  if (!view) {
    platform::Trace({"pagemodule", "version", module_path, std::to_string(found)});
    *why = "the page module " + module_path + " has interface version " + std::to_string(found) +
           ", this launcher needs " + std::to_string(kPageInterfaceVersion) + "; showing no page";
    return nullptr;
  }
  platform::Trace({"pagemodule", "loaded", module_path});
  return view;
}

}  // namespace ui
