// CHtmlCtrl: the embedded web page. A browser view without border or
// scroll bars, with the browser's own context menu, whose app: links are
// cancelled and handed to the host's AppCommand, whose alert() and
// confirm() boxes go to the host's Alert and Confirm, and whose page-loaded
// flag is cleared before each navigation and set when a page has loaded.
// Built into the page module, never into the launcher program.
#pragma once

#include <QWebEngineView>
#include <atomic>
#include <string>

#include "ui/qt/page_module.h"

namespace ui {

class CHtmlCtrl : public QWebEngineView, public PageView {
 public:
  // `handlers` answers app: links and alerts (not owned); `loaded` is the
  // page-loaded flag that other threads read (not owned).
  CHtmlCtrl(QWidget* parent, PageHost* handlers, std::atomic<bool>* loaded);

  QWidget* widget() override { return this; }
  // Navigates to `url` (clearing the page-loaded flag). Window's thread.
  void Navigate(const std::string& url) override;
  // Called for app: links with the text after "app:".
  virtual void HandleAppLink(const std::string& rest);

 private:
  class Page;
  PageHost* handlers_;
  std::atomic<bool>* loaded_;
};

}  // namespace ui
