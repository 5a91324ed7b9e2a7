// The launcher window's life: start, notifications from the workers and
// other processes, message boxes, the modal run and the ways out.
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "core/app_state.h"
#include "core/exit_codes.h"
#include "core/format.h"
#include "core/launcher_table.h"
#include "engine/game_start.h"
#include "engine/user_texts.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "ui/qt/box_icon.h"
#include "ui/layout/button_rules.h"
#include "ui/layout/texts.h"
#include "ui/layout/window_model.h"
#include "ui/qt/launcher_dlg.h"
#include "ui/qt/pic_button.h"
#include "ui/qt/pic_progress.h"
#include "ui/qt/skin.h"
#include "ui/qt/transparent_static.h"
#include "window/outside_messages.h"

namespace ui {

namespace {

bool OnThreadOf(const QObject* object) { return QThread::currentThread() == object->thread(); }

// Counts a call of the worker's that this thread handles while the worker
// waits for it to return.
class WorkerCall {
 public:
  explicit WorkerCall(int* count) : count_(count) { ++*count_; }
  ~WorkerCall() { --*count_; }
  WorkerCall(const WorkerCall&) = delete;
  WorkerCall& operator=(const WorkerCall&) = delete;

 private:
  int* count_;
};

}  // namespace

CLauncherDlg::~CLauncherDlg() {
  endpoint_.Close();
  probe_.RequestStop();
  StopEngine();
  platform::SetBoxHandler({});
  if (core::MainWindow() == static_cast<const void*>(this)) core::SetMainWindow(nullptr);
}

void CLauncherDlg::DoPost(Notification notification) {
  QMetaObject::invokeMethod(
      this, [this, n = std::move(notification)] { Handle(n); }, Qt::QueuedConnection);
}

int64_t CLauncherDlg::DoSend(Notification notification) {
  if (OnThreadOf(this)) {
    Handle(notification);
    return 0;
  }
  // The window's thread handles it, also while it waits for the worker
  // (every wait there runs an event loop), and this thread waits.
  QMetaObject::invokeMethod(
      this,
      [this, &notification] {
        WorkerCall call(&worker_calls_);
        Handle(notification);
      },
      Qt::BlockingQueuedConnection);
  return 0;
}

void CLauncherDlg::Handle(const Notification& n) {
  // A button pressed by another program is the toolkit's own business.
  if (n.message == WM_COMMAND) {
    PressButton(static_cast<uint32_t>(n.wparam));
    return;
  }
  // The end of a repair gives the start button back as it was.
  if (n.message == engine::kRepairEnded) {
    repairing_ = false;
    start_->setEnabled(start_before_repair_);
    return;
  }
  using M = layout::WindowModel;
  unsigned effects = model_.Apply(n, core::HiddenMode());
  if (effects & M::kClose) StopAndExit();
  if (effects & M::kStartGame) StartGame();
  if (effects & M::kShowNormal) ShowNormal();
  if (effects & M::kStatusLabel) status_->SetText(QString::fromStdString(model_.status_text()));
  if (effects & M::kRateLabel) rate_->SetText(QString::fromStdString(model_.rate_text()));
  if (effects & M::kGameVersionLabel) {
    game_version_->SetText(QString::fromStdString(model_.game_version_text()));
  }
  if (effects & M::kLatestVersionLabel) {
    latest_version_->SetText(QString::fromStdString(model_.latest_version_text()));
  }
  if (effects & M::kBarBounds) progress_->SetBounds(model_.bar().low(), model_.bar().high());
  if (effects & M::kBarPosition) progress_->SetPos(model_.bar().pos());
  if (effects & M::kStartEnabled) {
    // A repair that began while this was queued enables it at its end.
    if (repairing_) {
      start_before_repair_ = true;
    } else {
      start_->setEnabled(true);
    }
  }
}

void CLauncherDlg::AppCommand(int number, const std::string& text) {
  bool enabled = start_->isEnabled();
  if (heal_->OnAppCommand(number, text) != engine::HealInWindow::Outcome::kStarted) return;
  // The game must not start while its files are being written.
  repairing_ = true;
  start_before_repair_ = enabled;
  start_->setEnabled(false);
}

void CLauncherDlg::PressButton(uint32_t command) {
  // A button's click or double click notification, as another program may
  // post it: the identifier in the low 16 bits, the code in the high ones.
  CPicButtion* button = nullptr;
  switch (layout::ClickedButton(command)) {
    case kMinimiseId:
      button = minimise_;
      break;
    case kStartId:
      button = start_;
      break;
    case kCloseId:
      button = close_;
      break;
    default:
      return;
  }
  // A disabled button can't be pressed, from here either.
  if (button->isEnabled()) button->click();
}

platform::Answer CLauncherDlg::ShowBox(const std::string& text, const std::string& title,
                                       platform::Buttons buttons) {
  using platform::Answer;
  QMessageBox box(core::HiddenMode() ? nullptr : this);
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  switch (IconForBox(title, buttons, core::GetText("Error"))) {
    case BoxIcon::kError:
      box.setIcon(QMessageBox::Critical);
      break;
    case BoxIcon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case BoxIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    Answer answer;
  };
  std::vector<Choice> choices;
  switch (buttons) {
    case platform::Buttons::kOk:
      choices = {{QMessageBox::Ok, Answer::kOk}};
      break;
    case platform::Buttons::kYesNo:
      choices = {{QMessageBox::Yes, Answer::kYes}, {QMessageBox::No, Answer::kNo}};
      break;
    case platform::Buttons::kRetryCancel:
      choices = {{QMessageBox::Retry, Answer::kRetry}, {QMessageBox::Cancel, Answer::kCancel}};
      break;
    case platform::Buttons::kAbortRetryIgnore:
      choices = {{QMessageBox::Abort, Answer::kAbort},
                 {QMessageBox::Retry, Answer::kRetry},
                 {QMessageBox::Ignore, Answer::kIgnore}};
      break;
    case platform::Buttons::kOkCancel:
      choices = {{QMessageBox::Ok, Answer::kOk}, {QMessageBox::Cancel, Answer::kCancel}};
      break;
  }
  QMessageBox::StandardButtons set;
  for (const Choice& c : choices) set |= c.button;
  box.setStandardButtons(set);
  box.setDefaultButton(choices.front().button);
  box.setEscapeButton(choices.back().button);
  auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const Choice& c : choices) {
    if (c.button == pressed) return c.answer;
  }
  return platform::CancellingAnswer(buttons);
}

void CLauncherDlg::InstallBoxHandler() {
  platform::SetBoxHandler([this](std::string_view text, std::string_view title,
                                 platform::Buttons buttons, const void*) {
    std::string t(text);
    std::string c(title);
    if (OnThreadOf(this)) return ShowBox(t, c, buttons);
    platform::Answer answer = platform::CancellingAnswer(buttons);
    QMetaObject::invokeMethod(
        this,
        [&] {
          WorkerCall call(&worker_calls_);
          // Asked while a close or the start button waits for the worker
          // to end: nobody is left to answer, and the worker, stopped at
          // this box, can't end before it returns. End as the close would.
          if (exiting_) platform::ExitNow(0);
          answer = ShowBox(t, c, buttons);
        },
        Qt::BlockingQueuedConnection);
    return answer;
  });
}

void CLauncherDlg::OpenEndpoint() {
  // Messages from other processes: a second launcher asking this one to
  // show itself, the separate downloader's progress, a close request, and a
  // button press (it does only what a click on an enabled button does).
  // Everything else, the engine's own notifications above all, is dropped.
  endpoint_.Open(platform::kDialogWindowClass, core::GetText("AppName"),
                 [this](const platform::WindowMessage& m) {
                   if (!ui::AcceptedFromOutside(m.message) && m.message != ui::WM_COMMAND) {
                     ui::TraceDroppedMessage(m.message, m.wparam, m.lparam);
                     return;
                   }
                   DoPost(Notification{m.message, m.wparam, m.lparam, {}});
                 });
}

bool CLauncherDlg::Initialise() {
  if (initialised_) return true;
  core::SetMainWindow(static_cast<const void*>(this));
  InstallBoxHandler();
  setMask(shape_);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  StartPageProbe();
  OpenEndpoint();
  initialised_ = true;
  return process_->Start(this);
}

int CLauncherDlg::RunModal() {
  if (!Initialise()) {
    // Nothing to update without a usable configuration: said in the
    // console's words and in a box, and the run fails.
    std::string problem = process_->ConfigurationProblem();
    std::fprintf(stderr, "launcher: unusable configuration: %s\n", problem.c_str());
    platform::ShowMessageBox(core::SafeFormat(engine::GetText(engine::kBadConfig), {problem}),
                             core::GetText("Error"), platform::Buttons::kOk,
                             static_cast<const void*>(this));
    platform::ExitNow(core::kExitFailed);
  }
  // Enter and Escape end the run; start-up then stops the engine.
  if (!core::HiddenMode()) {
    exec();
    return 0;
  }
  // Hidden: no visible area for the window's whole life; notifications
  // are handled by the event loop, UM_UPDATE_DONE starts the game. When
  // the worker ends without completing, nothing more can happen: end.
  QEventLoop loop;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
    if (!process_->WorkerRunning()) loop.quit();
  });
  poll.start(100);
  loop.exec();
  // What the worker posted last may still be queued (UM_UPDATE_DONE).
  QCoreApplication::processEvents();
  // Nothing of the window is visible: the reason goes in a box.
  if (!process_->end_reason().empty()) {
    platform::ShowMessageBox(process_->end_reason(), core::GetText("Error"), platform::Buttons::kOk,
                             static_cast<const void*>(this));
  }
  return 1;
}

void CLauncherDlg::WaitForWorker() {
  // Ending the process while this thread answers a box of the worker's
  // (further down this stack): the worker waits for that box and can't end
  // before this returns, so there is nothing to wait for.
  if (exiting_ && worker_calls_ > 0) return;
  // The update's worker, or the repair's.
  auto running = [this] { return process_->WorkerRunning() || heal_->running(); };
  if (running()) {
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&running, &loop] {
      if (!running()) loop.quit();
    });
    poll.start(10);
    loop.exec();
  }
  process_->JoinWorker();
  heal_->Join();
}

void CLauncherDlg::StopEngine() {
  stopping_ = true;
  process_->RequestStop();
  WaitForWorker();
}

void CLauncherDlg::StopAndExit() {
  exiting_ = true;
  StopEngine();
  platform::ExitNow(0);
}

void CLauncherDlg::StartGame() {
  // A game that could not be started has been reported in a box.
  bool started = engine::StartGameProgram(*process_);
  exiting_ = true;
  StopEngine();
  platform::ExitNow(started ? 0 : core::kExitFailed);
}

void CLauncherDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  StopAndExit();
}

}  // namespace ui
