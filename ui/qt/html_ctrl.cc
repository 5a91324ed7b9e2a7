// The embedded page: navigation hooks, alert boxes and the loaded flag.
#include "ui/qt/html_ctrl.h"

#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include "platform/message_box.h"

namespace ui {

class CHtmlCtrl::Page : public QWebEnginePage {
 public:
  Page(CHtmlCtrl* view, const void* box_owner)
      : QWebEnginePage(view), view_(view), box_owner_(box_owner) {}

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
    platform::ShowMessageBox(message.toStdString(), "Caption", platform::Buttons::kOk, box_owner_);
  }

 private:
  CHtmlCtrl* view_;
  const void* box_owner_;
};

CHtmlCtrl::CHtmlCtrl(QWidget* parent, CHtml_Host_Handlers* handlers, std::atomic<bool>* loaded,
                     const void* box_owner)
    : QWebEngineView(parent), handlers_(handlers), loaded_(loaded) {
  auto* page = new Page(this, box_owner);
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

std::string CHtmlCtrl::Unavailable() {
  // The owner of /proc/self is the effective user where that exists.
  bool root = QFileInfo(QStringLiteral("/proc/self")).ownerId() == 0;
  if (root && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    return "running as root, the page needs QTWEBENGINE_DISABLE_SANDBOX=1; showing no page";
  }
  return "";
}

}  // namespace ui
