// The launcher window's look: pictures, shape, controls, font, dragging,
// keys and the embedded page.
#include "ui/qt/launcher_dlg.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "core/app_state.h"
#include "core/launcher_table.h"
#include "net/http_socket.h"
#include "platform/message_box.h"
#include "platform/trace.h"
#include "ui/layout/texts.h"
#include "ui/qt/page_loader.h"
#include "ui/qt/pic_button.h"
#include "ui/qt/pic_progress.h"
#include "ui/qt/skin.h"
#include "ui/qt/transparent_static.h"

namespace ui {

namespace {

QString Text(const char* key) { return QString::fromStdString(core::GetText(key)); }

// Pixels kept free between the status text and the start button.
constexpr int kStatusGap = 8;

}  // namespace

CLauncherDlg::CLauncherDlg(std::optional<std::string> launcher_path,
                           std::optional<std::string> pass_through, engine::ProcessOptions options)
    : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint),
      process_(std::make_unique<engine::Process>(std::move(launcher_path), pass_through,
                                                 std::move(options))),
      pass_through_(pass_through.value_or("")) {
  heal_ = std::make_unique<engine::HealInWindow>(*process_, [this](Notification n, bool sent) {
    if (sent) {
      DoSend(std::move(n));
    } else {
      DoPost(std::move(n));
    }
  });
  skin_dir_ = QString::fromStdString(process_->config().configDir + "/skin");
  setWindowIcon(LoadSkinPicture(skin_dir_, QStringLiteral("icon.png")));
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  LoadPictures();
  CreateControls();
}

void CLauncherDlg::LoadPictures() {
  SkinBackground background = LoadSkinBackground(skin_dir_);
  background_ = std::move(background.picture);
  shape_ = std::move(background.shape);
  QSize size =
      background_.isNull() ? QSize(layout::kDefaultWidth, layout::kDefaultHeight) : background_.deviceIndependentSize().toSize();
  setFixedSize(size);
}

void CLauncherDlg::CreateControls() {
  auto button = [this](const QRect& rect, const char* normal, const char* hover,
                       const char* disabled, const char* name_key) {
    auto* b = new CPicButtion(this);
    b->setGeometry(rect);
    QPixmap n = LoadSkinPicture(skin_dir_, normal);
    b->SetPicture(CPicButtion::State::kNormal, n);
    b->SetPicture(CPicButtion::State::kPressed, n);
    b->SetPicture(CPicButtion::State::kHover, LoadSkinPicture(skin_dir_, hover));
    b->SetPicture(CPicButtion::State::kDisabled, LoadSkinPicture(skin_dir_, disabled));
    b->setAccessibleName(Text(name_key));
    return b;
  };
  // Tab order follows creation: start, minimise, close.
  start_ = button(kStartRect, "start.png", "start_hover.png", "start_disabled.png", layout::kStartNameKey);
  start_->setEnabled(false);
  minimise_ =
      button(kMinimiseRect, "minimise.png", "minimise_hover.png", "minimise.png", layout::kMinimiseNameKey);
  close_ = button(kCloseRect, "close.png", "close_hover.png", "close.png", layout::kCloseNameKey);
  connect(start_, &QAbstractButton::clicked, this, [this] { StartGame(); });
  connect(minimise_, &QAbstractButton::clicked, this, [this] { showMinimized(); });
  connect(close_, &QAbstractButton::clicked, this, [this] { StopAndExit(); });

  progress_ = new CPicProgress(this);
  progress_->setGeometry(kProgressRect);
  progress_->SetPictures(LoadSkinPicture(skin_dir_, "progress_track.png"),
                         LoadSkinPicture(skin_dir_, "progress_fill.png"));
  progress_->SetRange(100);
  progress_->SetPos(0);
  progress_->setAccessibleName(Text(layout::kProgressNameKey));

  auto label = [this](const QRect& rect, const QString& text) {
    auto* l = new CTransparentStatic(this);
    l->setGeometry(rect);
    l->SetTextColor(QColor::fromRgb(kLabelColor));
    l->SetText(text);
    return l;
  };
  status_ = label(kStatusRect, QString::fromLatin1(layout::kFirstStatusText));
  rate_ = label(kRateRect, QString::fromLatin1(layout::kFirstRateText));
  game_version_ = label(kGameVersionRect, QString::fromLatin1(layout::kFirstGameVersionText));
  latest_version_ = label(kLatestVersionRect, QString());
  // The status label's rectangle reaches under the start button: its text
  // (an absolute path, often) stops short of the button, eliding its middle.
  status_->SetElideWidth(kStartRect.left() - kStatusGap - kStatusRect.left());
  ApplyFont();
  setWindowTitle(Text(layout::kTitleKey));
}

void CLauncherDlg::ApplyFont() {
  // The labels' family from the text table; the system's sans-serif when
  // that family isn't installed.
  QString family = Text(layout::kFontKey);
  QFont font;
  if (QFontDatabase::hasFamily(family)) {
    font.setFamily(family);
  } else {
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  }
  font.setPointSize(layout::kLabelPointSize);
  for (CTransparentStatic* l : {status_, rate_, game_version_, latest_version_}) l->setFont(font);
}

void CLauncherDlg::QueueBrowserStep() {
  if (!browser_step_) {
    // A zero-time timer fires only once the events already pending have
    // been handled.
    browser_step_ = new QTimer(this);
    browser_step_->setSingleShot(true);
    browser_step_->setInterval(0);
    connect(browser_step_, &QTimer::timeout, this, [this] { CreateBrowser(); });
  }
  if (!browser_step_->isActive()) browser_step_->start();
}

void CLauncherDlg::CreateBrowser() {
  if (stopping_ || !browser_wanted_) return;
  if (navigate_pending_) {
    // The page the probe chose before the view was made, in a step of its
    // own: the first navigation starts the page's process.
    navigate_pending_ = false;
    if (!pending_url_.empty()) browser_->Navigate(pending_url_);
    pending_url_.clear();
    return;
  }
  // A step that ran an event loop of its own would see this called again
  // from it; the step queues the next one when it ends.
  if (browser_ || browser_step_running_) return;
  if (!page_loader_) {
    page_loader_ = std::make_unique<PageModuleLoader>(PageModulePath(), this, this, &page_loaded_);
  }
  browser_step_running_ = true;
  PageModuleLoader::Progress progress = page_loader_->RunStep();
  browser_step_running_ = false;
  switch (progress) {
    case PageModuleLoader::Progress::kMore:
      QueueBrowserStep();
      return;
    case PageModuleLoader::Progress::kFailed:
      // The window works on without its page; said once.
      browser_wanted_ = false;
      pending_url_.clear();
      std::fprintf(stderr, "launcher: %s\n", page_loader_->why().c_str());
      page_loader_.reset();
      ShowNewsUnavailable();
      return;
    case PageModuleLoader::Progress::kDone:
      break;
  }
  browser_ = page_loader_->view();
  page_loader_.reset();
  browser_->widget()->setGeometry(kBrowserRect);
  browser_->widget()->hide();
  if (!pending_url_.empty()) {
    navigate_pending_ = true;
    QueueBrowserStep();
  }
}

void CLauncherDlg::Alert(const std::string& text) {
  platform::ShowMessageBox(text, layout::kAlertTitle, platform::Buttons::kOk, this);
}

bool CLauncherDlg::Confirm(const std::string& text) {
  return platform::ShowMessageBox(text, "Caption", platform::Buttons::kOkCancel, this) ==
         platform::Answer::kOk;
}

void CLauncherDlg::StartPageProbe() {
  std::string why = PageUnavailable();
  browser_wanted_ = why.empty();
  if (!browser_wanted_) {
    std::fprintf(stderr, "launcher: %s\n", why.c_str());
    ShowNewsUnavailable();
  }
  net::PageProbeHooks hooks;
  hooks.navigate = [this](const std::string& url) {
    QMetaObject::invokeMethod(this, [this, url] {
      if (!browser_wanted_) return;
      page_loaded_.store(false);
      if (browser_) {
        browser_->Navigate(url);
      } else {
        pending_url_ = url;
      }
    });
  };
  hooks.page_loaded = [this] { return page_loaded_.load(); };
  hooks.show = [this] {
    QMetaObject::invokeMethod(this, [this] {
      if (!browser_) return;
      QWidget* view = browser_->widget();
      view->setGeometry(kBrowserRect);
      view->raise();
      view->show();
      page_shown_ = true;
    });
  };
  probe_.Start(process_->config().webPageUrls, std::move(hooks), 60000,
               process_->downloader().settings().proxy);
  WatchPageProbe();
}

void CLauncherDlg::WatchPageProbe() {
  auto* watch = new QTimer(this);
  watch->setInterval(200);
  connect(watch, &QTimer::timeout, this, [this, watch] {
    if (probe_.running()) return;
    watch->stop();
    watch->deleteLater();
    // The probe's last request to show the page is queued before its end:
    // let it be handled first.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!page_shown_) ShowNewsUnavailable();
        },
        Qt::QueuedConnection);
  });
  watch->start();
}

void CLauncherDlg::ShowNewsUnavailable() {
  if (news_unavailable_) return;
  news_unavailable_ = true;
  update(kBrowserRect);
}

void CLauncherDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The background unscaled at the origin; everything else paints itself.
  painter.drawPixmap(QPoint(0, 0), background_);
  if (news_unavailable_) {
    // Quiet: the labels' colour, faded, small, in the middle of the frame.
    QColor colour = QColor::fromRgb(kLabelColor);
    colour.setAlpha(150);
    painter.setPen(colour);
    painter.setFont(status_->font());
    painter.drawText(kBrowserRect, Qt::AlignCenter | Qt::TextSingleLine, Text("NewsUnavailable"));
  }
  if (!painted_) {
    painted_ = true;
    platform::Trace({"window", "painted"});
  }
  if (!browser_ && browser_wanted_ && initialised_ && !stopping_) {
    // Loading the page module (and with it the web engine) and making the
    // browser cost over a second: only once the window has been painted,
    // and in steps.
    QueueBrowserStep();
  }
}

void CLauncherDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    drag_origin_ = event->position().toPoint();
    dragging_ = true;
  }
  QDialog::mousePressEvent(event);
}

void CLauncherDlg::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - drag_origin_);
  }
  QDialog::mouseMoveEvent(event);
}

void CLauncherDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
  QDialog::mouseReleaseEvent(event);
}

void CLauncherDlg::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape keep their dialog meaning: they end the modal run. On
  // a button that the player moved the focus to with Tab, Enter presses it
  // instead; the focus that a button gets when the window becomes active
  // doesn't count (Enter would minimise the window).
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* b = dynamic_cast<CPicButtion*>(focusWidget());
          b && b->keyboard_focus() && b->isEnabled()) {
        b->click();
      } else {
        accept();
      }
      return;
    case Qt::Key_Escape:
      reject();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CLauncherDlg::ShowNormal() {
  if (core::HiddenMode()) return;
  showNormal();
  raise();
  activateWindow();
  platform::Trace({"window", "raised"});
}

}  // namespace ui
