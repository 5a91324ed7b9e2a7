// Loading the page module, and the page host's default answers.
#include "ui/qt/page_loader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QOpenGLContext>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <utility>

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

bool CHtml_Host_Handlers::Confirm(const std::string& text) {
  return platform::ShowMessageBox(text, "Caption", platform::Buttons::kOkCancel, nullptr) ==
         platform::Answer::kOk;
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

PageModuleLoader::PageModuleLoader(std::string module_path, QWidget* parent, PageHost* host,
                                   std::atomic<bool>* loaded)
    : module_path_(std::move(module_path)), parent_(parent), host_(host), loaded_(loaded) {}

PageModuleLoader::Progress PageModuleLoader::RunStep() {
  switch (next_) {
    case Step::kContext:
      return PrepareContext();
    case Step::kLibrary:
      return LoadLibrary();
    case Step::kView:
      return MakeView();
    case Step::kEnded:
      break;
  }
  return view_ ? Progress::kDone : Progress::kFailed;
}

PageModuleLoader::Progress PageModuleLoader::PrepareContext() {
  QString path = QString::fromStdString(module_path_);
  // Only a file of that exact, absolute name: QLibrary would search the
  // library path for a bare name.
  if (module_path_.empty() || !QFileInfo(path).isAbsolute() || !QFileInfo(path).isFile()) {
    return Fail({"pagemodule", "missing", module_path_},
                "the page module " + module_path_ + " is missing; showing no page");
  }
  if (!EnsureShareContext()) {
    return Fail({"pagemodule", "noopengl", module_path_},
                "no OpenGL context can be made for the page; showing no page");
  }
  next_ = Step::kLibrary;
  return Progress::kMore;
}

PageModuleLoader::Progress PageModuleLoader::LoadLibrary() {
  library_.setFileName(QString::fromStdString(module_path_));
  if (!library_.load()) {
    std::string error = library_.errorString().toStdString();
    return Fail({"pagemodule", "unloadable", module_path_, error},
                "the page module " + module_path_ + " could not be loaded (" + error +
                    "); showing no page");
  }
  auto version =
      reinterpret_cast<LauncherPageInterfaceFn>(library_.resolve(kLauncherPageInterfaceSymbol));
  create_ = reinterpret_cast<LauncherPageCreateFn>(library_.resolve(kLauncherPageCreateSymbol));
  version_ = version ? version() : 0;
  if (version_ != kPageInterfaceVersion || !create_) return RefuseVersion();
  next_ = Step::kView;
  return Progress::kMore;
}

PageModuleLoader::Progress PageModuleLoader::MakeView() {
  view_ = create_(version_, parent_, host_, loaded_);
  if (!view_) return RefuseVersion();
  next_ = Step::kEnded;
  platform::Trace({"pagemodule", "loaded", module_path_});
  return Progress::kDone;
}

PageModuleLoader::Progress PageModuleLoader::RefuseVersion() {
  std::string found = std::to_string(version_);
  return Fail({"pagemodule", "version", module_path_, found},
              "the page module " + module_path_ + " has interface version " + found +
                  ", this launcher needs " + std::to_string(kPageInterfaceVersion) +
                  "; showing no page");
}

PageModuleLoader::Progress PageModuleLoader::Fail(std::initializer_list<std::string_view> trace,
                                                  std::string why) {
  platform::Trace(trace);
  why_ = std::move(why);
  next_ = Step::kEnded;
  return Progress::kFailed;
}

}  // namespace ui
