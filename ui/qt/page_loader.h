// The host's side of the page module: whether a page can be had in this
// process at all, and loading the module from the program's own folder
// (never from a search path or the current directory).
#pragma once

#include <QLibrary>
#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ui/qt/page_module.h"

namespace ui {

// The page host's default answers: app: links do nothing, an alert is a box
// titled "Caption" through the platform's box service, owned by no window.
class CHtml_Host_Handlers : public PageHost {
 public:
  virtual ~CHtml_Host_Handlers() = default;
  void AppCommand(int number, const std::string& text) override;
  void Alert(const std::string& text) override;
  bool Confirm(const std::string& text) override;
};

// Why a browser can't be had in this process ("" when it can): as root the
// browser needs its sandbox turned off, which only the operator may decide
// (QTWEBENGINE_DISABLE_SANDBOX=1).
std::string PageUnavailable();

// The page module's path: its file name in the folder of this program's
// own file ("" when that can't be told).
std::string PageModulePath();

// Loads the page module and makes its view, one step per call, so that the
// window's thread can handle its events between the steps (each blocks it
// for a while: the web engine's start-up code runs as its libraries load,
// and must run on that thread). Window's thread; the module stays loaded
// for the life of the process.
class PageModuleLoader {
 public:
  enum class Progress { kMore, kDone, kFailed };

  // Will load the module at `module_path` and make its view as a child of
  // `parent`, reporting to `host` and keeping `loaded` (none owned).
  PageModuleLoader(std::string module_path, QWidget* parent, PageHost* host,
                   std::atomic<bool>* loaded);

  // Runs the next step: (1) checks that the module is there and makes the
  // OpenGL context that the web engine shares, (2) loads the module and
  // checks its interface version, (3) makes the view. kMore while steps
  // remain; kDone once view() is made; kFailed (for good) when the module
  // is missing, no OpenGL context can be made, or the module doesn't load
  // or speaks another interface version, with why() a sentence for the
  // player's standard error. Traces "pagemodule", then "loaded", "missing",
  // "noopengl", "unloadable" (with the loader's error) or "version" (with
  // the module's version), and the path.
  Progress RunStep();

  PageView* view() const { return view_; }
  const std::string& why() const { return why_; }

 private:
  enum class Step { kContext, kLibrary, kView, kEnded };
  Progress PrepareContext();
  Progress LoadLibrary();
  Progress MakeView();
  // Traces `trace`, keeps `why` and ends the steps.
  Progress Fail(std::initializer_list<std::string_view> trace, std::string why);
  Progress RefuseVersion();

  std::string module_path_;
  QWidget* parent_;
  PageHost* host_;
  std::atomic<bool>* loaded_;
  Step next_ = Step::kContext;
  QLibrary library_;
  int version_ = 0;
  LauncherPageCreateFn create_ = nullptr;
  PageView* view_ = nullptr;
  std::string why_;
};

}  // namespace ui
