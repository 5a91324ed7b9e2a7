// The news page on Windows: the system's browser control hosted as a child
// of the launcher window, hidden until its document is complete, without
// scroll bars or border, with its own context menu; app: links are
// cancelled and handed to the window, the page's alert() becomes a box
// titled "Caption". Where the system has no HTML engine the page is not
// made and the window goes on without it. Window's thread only.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace ui::win32 {

class PageHost {
 public:
  struct Hooks {
    // An app: link: its number and command text (see ParseAppLink).
    std::function<void(int number, const std::string& text)> app_command;
    // The page's message box: its text; the box's answer goes back to it.
    std::function<int(const std::string& text, UINT type)> message_box;
  };

  PageHost();
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Makes the browser as a hidden child of `parent` at `rect`; sets
  // `*page_loaded` (which must outlive the page) at each completed document
  // and clears it before each navigation. False, and `*why` says why in
  // one line, when the system has no HTML engine or the browser can't be
  // made; nothing is left behind then.
  bool Create(HWND parent, const RECT& rect, std::atomic<bool>* page_loaded, Hooks hooks,
              std::string* why);
  bool created() const;
  // Loads `url` (UTF-8). Nothing without a page.
  void Navigate(const std::string& url);
  // Shows the page on top of its place. Nothing without a page.
  void Show();
  // Moves the page's place (also before Create: kept for it).
  void Move(const RECT& rect);
  // Closes the browser and frees it; idempotent.
  void Destroy();

 private:
  struct Site;
  RECT rect_ = {};
  Site* site_ = nullptr;  // a COM object: released, not deleted
};

// True when the system can make an HTML document; otherwise false and
// `*why` says so in one line. Starts OLE on the calling thread.
bool HtmlEngineAvailable(std::string* why);

// Answers a box that the page asks for (alert(), confirm() and the like)
// through the platform's box service, so that scripted answers and the
// trace see it: titled "Caption", with the buttons of the box type `type`
// (OK/Cancel for confirm()), owned by `owner`. Returns the system's
// identifier of the button pressed (IDOK, IDCANCEL, ...), which is what
// the browser takes back: confirm() is true for IDOK only.
int AnswerPageBox(const std::string& text, UINT type, const void* owner);

}  // namespace ui::win32
