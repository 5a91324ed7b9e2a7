// CHtmlCtrl: the embedded web page. A browser view without border or
// scroll bars, with the browser's own context menu, whose app: links are
// cancelled and handed to the host's AppCommand, whose alert() boxes go
// through the platform's message boxes titled "Caption", and whose
// page-loaded flag is cleared before each navigation and set when a page
// has loaded.
#pragma once

#include <QWebEngineView>
#include <atomic>
#include <string>

#include "ui/qt/app_link.h"

namespace ui {

class CHtmlCtrl : public QWebEngineView {
 public:
  // `handlers` answers app: links (not owned); `loaded` is the page-loaded
  // flag that other threads read (not owned). `box_owner` owns the boxes.
  CHtmlCtrl(QWidget* parent, CHtml_Host_Handlers* handlers, std::atomic<bool>* loaded,
            const void* box_owner);

  // Navigates to `url` (clearing the page-loaded flag). Window's thread.
  void Navigate(const std::string& url);
  // Called for app: links with the text after "app:".
  virtual void HandleAppLink(const std::string& rest);

  // Why a browser can't be had in this process ("" when it can): as root
  // the browser needs its sandbox turned off, which only the operator may
  // decide (QTWEBENGINE_DISABLE_SANDBOX=1).
  static std::string Unavailable();

 private:
  class Page;
  CHtml_Host_Handlers* handlers_;
  std::atomic<bool>* loaded_;
};

}  // namespace ui
