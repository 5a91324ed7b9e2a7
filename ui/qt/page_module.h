// The embedded page as a module of its own (launcher-page.so beside the
// program): the launcher program never links the web engine, which costs
// about a second of start-up, and loads the module only once its window has
// been painted. Both sides build from this header; the module's interface
// version tells a launcher whether a module it finds speaks its language.
#pragma once

#include <atomic>
#include <string>

class QWidget;

namespace ui {

// Bumped on every change to the classes below or the factory's signature:
// a launcher refuses a module of another version (and shows no page).
inline constexpr int kPageInterfaceVersion = 2;

// What the page asks of the window that hosts it. Called on the window's
// thread. Only pure virtual functions, so that each side has its own copy of
// the type's information and the module needs nothing of the program.
class PageHost {
 public:
  // An app: link of the page, parsed (see ParseAppLink).
  virtual void AppCommand(int number, const std::string& text) = 0;
  // The page's alert(): a box titled "Caption" with `text`.
  virtual void Alert(const std::string& text) = 0;
  // The page's confirm(): an OK/Cancel box titled "Caption" with `text`;
  // true when OK was pressed.
  virtual bool Confirm(const std::string& text) = 0;

 protected:
  ~PageHost() = default;
};

// The page as its host drives it.
class PageView {
 public:
  // The view; a child of the parent it was made with, which owns it.
  virtual QWidget* widget() = 0;
  // Navigates to `url`, clearing the page-loaded flag. Window's thread.
  virtual void Navigate(const std::string& url) = 0;

 protected:
  ~PageView() = default;
};

}  // namespace ui

extern "C" {
// The module's interface version (kPageInterfaceVersion when it was built).
using LauncherPageInterfaceFn = int (*)();
inline constexpr char kLauncherPageInterfaceSymbol[] = "launcher_page_interface";
// Makes the page view as a child of `parent`, reporting to `host` (not
// owned) and keeping `loaded` (not owned) as its page-loaded flag; null
// when `interface_version` isn't the module's. Window's thread.
using LauncherPageCreateFn = ui::PageView* (*)(int interface_version, QWidget* parent,
                                               ui::PageHost* host, std::atomic<bool>* loaded);
inline constexpr char kLauncherPageCreateSymbol[] = "launcher_page_create";
}
