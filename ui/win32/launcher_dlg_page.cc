// The launcher window's news page on Windows: the page probe chooses the
// page, the browser control shows it; without an HTML engine the window
// shows a quiet line in the page's place instead.
#include "ui/win32/launcher_dlg.h"  // first: see there

#include <cstdio>

#include "net/http_socket.h"
#include "platform/message_box.h"
#include "ui/layout/layout.h"
#include "ui/layout/texts.h"
#include "ui/win32/window_messages.h"

namespace ui::win32 {

void CLauncherDlg::StartPage() {
  page_started_ = true;
  layout::Rect place = layout::Scale(layout::kBrowserRect, dpi_);
  RECT rect = {place.x, place.y, place.right(), place.bottom()};
  PageHost::Hooks hooks;
  hooks.app_command = [this](int number, const std::string& text) { AppCommand(number, text); };
  hooks.message_box = [this](const std::string& text, UINT type) {
    return AnswerPageBox(text, type, static_cast<const void*>(this));
  };
  std::string why;
  bool have_page = page_.Create(hwnd_, rect, &page_loaded_, std::move(hooks), &why);
  if (!have_page) {
    // The window works on without its page; said once.
    std::fprintf(stderr, "launcher: %s\n", why.c_str());
    news_unavailable_.SetText(layout::NewsUnavailableText());
  }
  net::PageProbeHooks probe_hooks;
  HWND window = hwnd_;
  probe_hooks.navigate = [window, have_page](const std::string& url) {
    if (!have_page) return;
    auto* queued = new std::string(url);
    if (!PostMessageW(window, kPageNavigate, 0, reinterpret_cast<LPARAM>(queued))) delete queued;
  };
  probe_hooks.page_loaded = [this] { return page_loaded_.load(); };
  probe_hooks.show = [window] { PostMessageW(window, kPageShow, 0, 0); };
  // Without a page nothing can load: the probe says "hidden" at once.
  probe_.Start(process_->config().webPageUrls, std::move(probe_hooks), have_page ? 60000 : 0,
               process_->downloader().settings().proxy);
}

void CLauncherDlg::AppCommand(int number, const std::string& text) {
  bool enabled = IsWindowEnabled(start_.hwnd()) != FALSE;
  if (heal_->OnAppCommand(number, text) != engine::HealInWindow::Outcome::kStarted) return;
  // The game must not start while its files are being written.
  repairing_ = true;
  start_before_repair_ = enabled;
  EnableWindow(start_.hwnd(), FALSE);
}

bool CLauncherDlg::OnPageMessage(UINT message, LPARAM lparam) {
  switch (message) {
    case kPageNavigate: {
      std::unique_ptr<std::string> url(reinterpret_cast<std::string*>(lparam));
      if (!stopping_) page_.Navigate(*url);
      return true;
    }
    case kPageShow:
      if (!stopping_) page_.Show();
      return true;
    case kStartPage:
      if (!stopping_ && !page_started_) StartPage();
      return true;
    default:
      return false;
  }
}

}  // namespace ui::win32
