// The host's side of the page module: whether a page can be had in this
// process at all, and loading the module from the program's own folder
// (never from a search path or the current directory).
#pragma once

#include <atomic>
#include <string>

#include "ui/qt/page_module.h"

namespace ui {

// The page host's default answers: app: links do nothing, an alert is a box
// titled "Caption" through the platform's box service, owned by no window.
class CHtml_Host_Handlers : public PageHost {
 public:
  virtual ~CHtml_Host_Handlers() = default;
  void AppCommand(int number, const std::string& text) override;
  void Alert(const std::string& text) override;
};

// Why a browser can't be had in this process ("" when it can): as root the
// browser needs its sandbox turned off, which only the operator may decide
// (QTWEBENGINE_DISABLE_SANDBOX=1).
std::string PageUnavailable();

// The page module's path: its file name in the folder of this program's
// own file ("" when that can't be told).
std::string PageModulePath();

// Loads the module at `module_path` and makes its view as a child of
// `parent`, reporting to `host` and keeping `loaded` (neither owned). When
// the module is missing, doesn't load, or speaks another interface
// version, returns null and sets `why` to a sentence for the player's
// standard error. Traces "pagemodule", then "loaded", "missing",
// "unloadable" (with the loader's error) or "version" (with the module's
// version), and the path. Window's thread; the module stays loaded for the
// life of the process.
PageView* LoadPageView(const std::string& module_path, QWidget* parent, PageHost* host,
                       std::atomic<bool>* loaded, std::string* why);

}  // namespace ui
