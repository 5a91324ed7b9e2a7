// The embedded page: navigation hooks, alert and confirm boxes and the
// loaded flag.
#include "ui/qt/html_ctrl.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

#include "ui/layout/app_link.h"

namespace ui {

class CHtmlCtrl::Page : public QWebEnginePage {
 public:
  explicit Page(CHtmlCtrl* view) : QWebEnginePage(view), view_(view) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) override {
    std::string text = url.toString().toStdString();
    if (IsAppLink(text)) {
      view_->HandleAppLink(text.substr(4));
      if (is_main_frame) view_->loaded_->store(false);
      return false;
    }
    if (is_main_frame) view_->loaded_->store(false);
    return true;
  }

  void javaScriptAlert(const QUrl&, const QString& message) override {
    if (view_->handlers_) view_->handlers_->Alert(message.toStdString());
  }

  // No host to ask: the cancelling answer, as a box nobody answers.
  bool javaScriptConfirm(const QUrl&, const QString& message) override {
    return view_->handlers_ && view_->handlers_->Confirm(message.toStdString());
  }

 private:
  CHtmlCtrl* view_;
};

CHtmlCtrl::CHtmlCtrl(QWidget* parent, PageHost* handlers, std::atomic<bool>* loaded)
    : QWebEngineView(parent), handlers_(handlers), loaded_(loaded) {
  auto* page = new Page(this);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  // Script navigations to app: reach the navigation hook only with this.
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
  setPage(page);
  // A cancelled navigation also reports a failed load: only a loaded page
  // sets the flag.
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (ok) loaded_->store(true);
  });
}

void CHtmlCtrl::Navigate(const std::string& url) {
  loaded_->store(false);
  load(QUrl(QString::fromStdString(url)));
}

void CHtmlCtrl::HandleAppLink(const std::string& rest) {
  int number = 0;
  std::string text;
  ParseAppLink(rest, &number, &text);
  if (handlers_) handlers_->AppCommand(number, text);
}

}  // namespace ui
