// The console front-end: a notification queue handled on the main thread,
// the terminal's message boxes, Ctrl+C, and the end of the update.
#include "ui/console/console_window.h"

#include <cstdlib>
#include <iostream>

#include "core/app_state.h"
#include "core/exit_codes.h"
#include "core/launcher_table.h"
#include "engine/game_start.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "ui/console/terminal_text.h"
#include "window/outside_messages.h"

namespace ui {

namespace {

constexpr char kStartQuestion[] = "Start the game now?";

}  // namespace

std::string NoTerminalBoxText(std::string_view text, std::string_view title,
                              platform::Answer answer) {
  // The button's own word: "OK", "No", "Cancel", "Abort".
  std::string word = platform::AnswerName(answer);
  if (answer == platform::Answer::kOk) {
    word = "OK";
  } else if (!word.empty()) {
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
  }
  std::string out;
  if (!title.empty()) out.append(title).append(": ");
  out.append(text).append("\n(no terminal: answered ").append(word).append(")\n");
  return out;
}

// One queued notification. A posted one is owned by the queue; a sent one
// lives on its sender's stack until `done`.
struct ConsoleWindow::Pending {
  Notification notification;
  bool sent = false;
  bool done = false;
  int64_t result = 0;
};

ConsoleWindow::ConsoleWindow(std::optional<std::string> launcher_path,
                             std::optional<std::string> pass_through,
                             engine::ProcessOptions options)
    : process_(std::make_unique<engine::Process>(std::move(launcher_path), std::move(pass_through),
                                                 std::move(options))),
      renderer_(std::cout, nullptr, platform::IsTerminal(platform::Stream::kOutput)),
      owner_thread_(std::this_thread::get_id()) {
  // The loops that wait for the worker sleep until its end wakes them.
  process_->set_worker_end_notice([this] { Wake(); });
}

ConsoleWindow::~ConsoleWindow() {
  platform::SetStopRequestNotice({});
  endpoint_.Close();
  StopEngine();
  platform::SetBoxHandler({});
  if (core::MainWindow() == this) core::SetMainWindow(nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  for (Pending* p : queue_) {
    if (!p->sent) delete p;
  }
  queue_.clear();
}

void ConsoleWindow::DoPost(Notification notification) {
  auto* pending = new Pending{std::move(notification)};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(pending);
  }
  queued_.notify_one();
}

int64_t ConsoleWindow::DoSend(Notification notification) {
  if (std::this_thread::get_id() == owner_thread_) {
    Handle(notification);
    return 0;
  }
  Pending pending{std::move(notification), true};
  std::unique_lock<std::mutex> lock(mutex_);
  queue_.push_back(&pending);
  queued_.notify_one();
  handled_.wait(lock, [&] { return pending.done; });
  return pending.result;
}

void ConsoleWindow::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  queued_.notify_one();
}

void ConsoleWindow::HandleQueued(int wait_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [&] { return !queue_.empty() || woken_; };
  if (wait_ms < 0) {
    queued_.wait(lock, ready);
  } else if (wait_ms > 0) {
    queued_.wait_for(lock, std::chrono::milliseconds(wait_ms), ready);
  }
  woken_ = false;
  while (!queue_.empty()) {
    Pending* pending = queue_.front();
    queue_.pop_front();
    lock.unlock();
    Handle(pending->notification);
    lock.lock();
    if (pending->sent) {
      pending->done = true;
      handled_.notify_all();
    } else {
      delete pending;
    }
  }
}

void ConsoleWindow::Handle(const Notification& n) {
  // The ends that a message asks for are only noted here and acted on by
  // the loop that handles the queue (ActOnRequests): ending here would stop
  // and wait for the worker from inside HandleQueued, which a wait for the
  // worker may itself be running.
  if (n.message == WM_CLOSE) {
    close_requested_ = true;
    return;
  }
  if (n.message == platform::kShowNormalMessage) {
    if (!box_open_.load()) renderer_.Line("(the launcher is already running here)");
    return;
  }
  unsigned change = view_.Apply(n);
  if (!box_open_.load()) renderer_.Show(view_, change);
  if (n.message == UM_UPDATE_DONE) {
    update_done_ = true;
    // A hidden launcher starts the game as soon as the game is current.
    if (core::HiddenMode()) start_game_requested_ = true;
  }
}

void ConsoleWindow::ActOnRequests() {
  if (close_requested_) StopAndExit();
  if (start_game_requested_) StartGame();
}

void ConsoleWindow::WaitForWorker() {
  while (process_->WorkerRunning()) {
    // A close request or the game's start noted meanwhile waits: whoever
    // waits here ends the process or returns to start-up, which ends it.
    // The worker's end and stop requests wake it.
    HandleQueued(-1);
    // A second Ctrl+C, or one while a box waits on the terminal, doesn't
    // wait any longer.
    int stops = platform::StopRequests();
    if (stops > 1 || (stops > 0 && box_open_.load())) {
      platform::ExitNow(update_done_ ? core::kExitUpdated : core::kExitStopped);
    }
  }
  HandleQueued(0);
  process_->JoinWorker();
}

void ConsoleWindow::StopEngine() {
  process_->RequestStop();
  WaitForWorker();
}

void ConsoleWindow::StopAndExit() {
  renderer_.Finish();
  StopEngine();
  platform::ExitNow(update_done_ ? core::kExitUpdated : core::kExitStopped);
}

void ConsoleWindow::StartGame() {
  renderer_.Finish();
  // A game that could not be started has been reported in a box; the run
  // did not reach its goal.
  bool started = engine::StartGameProgram(*process_);
  StopEngine();
  platform::ExitNow(started ? core::kExitUpdated : core::kExitFailed);
}

int ConsoleWindow::AskToStartGame() {
  renderer_.Finish();
  // A scripted run answers the question like any box.
  if (!platform::GetEnv("LAUNCHER_ANSWERS").empty()) {
    platform::Answer answer = platform::ShowMessageBox(kStartQuestion, core::GetText("AppName"),
                                                       platform::Buttons::kYesNo, this);
    if (answer == platform::Answer::kYes) StartGame();
    return core::kExitUpdated;
  }
  // Without a terminal there is nobody to ask: the update simply ends.
  if (!platform::IsTerminal(platform::Stream::kInput)) {
    std::cerr << "launcher: no terminal to ask on: the game was not started\n";
    return core::kExitUpdated;
  }
  std::cerr << kStartQuestion << " [Y/n] " << std::flush;
  // The answer is read on a thread of its own, so that messages from other
  // processes (a second launcher) are still handled meanwhile.
  std::string answer;
  bool got = false;
  std::atomic<bool> answered{false};
  // The update has completed: a Ctrl+C at the question ends the run there.
  platform::SetExitOnStopRequest(core::kExitUpdated);
  std::thread reader([&] {
    got = static_cast<bool>(std::getline(std::cin, answer));
    answered.store(true);
    Wake();
  });
  while (!answered.load()) {
    HandleQueued(-1);
    ActOnRequests();  // a close request ends the run here (the reader stays blocked)
  }
  reader.join();
  platform::SetExitOnStopRequest(-1);
  if (!got) {
    std::cerr << '\n';
    return core::kExitUpdated;
  }
  size_t first = answer.find_first_not_of(" \t\r");
  if (first == std::string::npos || answer[first] == 'y' || answer[first] == 'Y') StartGame();
  return core::kExitUpdated;
}

platform::Answer ConsoleWindow::AskBox(std::string_view text, std::string_view title,
                                       platform::Buttons buttons) {
  // Without a terminal nobody can answer: the cancelling answer, so that a
  // run from a script or a service never waits for good; the box is still
  // said, on standard error.
  // A box can name what a server sent: its lines reach the terminal, its
  // control characters don't.
  std::string shown_text = TerminalText(text, true);
  std::string shown_title = TerminalText(title);
  if (!platform::IsTerminal(platform::Stream::kInput)) {
    // Any thread may ask: the renderer, the main thread's, is left alone.
    platform::Answer answer = platform::CancellingAnswer(buttons);
    std::cerr << NoTerminalBoxText(shown_text, shown_title, answer) << std::flush;
    return answer;
  }
  // The main thread stops drawing while the question is on the terminal.
  box_open_.store(true);
  platform::Answer answer = platform::AskOnTerminal(shown_text, shown_title, buttons);
  box_open_.store(false);
  return answer;
}

void ConsoleWindow::OpenEndpoint() {
  // Messages from other processes: the downloader's progress, and a second
  // launcher asking this one to show itself.
  endpoint_.Open(platform::kDialogWindowClass, core::GetText("AppName"),
                 [this](const platform::WindowMessage& m) {
                   if (!AcceptedFromOutside(m.message)) {
                     TraceDroppedMessage(m.message, m.wparam, m.lparam);
                     return;
                   }
                   DoPost(Notification{m.message, m.wparam, m.lparam, {}});
                 });
}

int ConsoleWindow::RunModal() {
  owner_thread_ = std::this_thread::get_id();
  core::SetMainWindow(this);
  platform::CatchStopRequests();
  // The loops below sleep until a notification, the worker's end or a stop
  // request wakes them.
  platform::SetStopRequestNotice([this] { Wake(); });
  platform::SetBoxHandler([this](std::string_view text, std::string_view title,
                                 platform::Buttons buttons,
                                 const void*) { return AskBox(text, title, buttons); });
  OpenEndpoint();
  renderer_.Line(core::GetText("AppName"));
  if (!process_->Start(this)) {
    std::cerr << "launcher: unusable configuration: " << process_->ConfigurationProblem() << "\n";
    platform::ExitNow(core::kExitFailed);
  }
  for (;;) {
    HandleQueued(-1);
    ActOnRequests();
    if (platform::StopRequests() > 0) {
      if (box_open_.load()) platform::ExitNow(core::kExitStopped);
      StopAndExit();
    }
    if (process_->WorkerRunning()) continue;
    // The worker has ended: what it posted before is queued already.
    HandleQueued(0);
    ActOnRequests();
    process_->JoinWorker();
    if (update_done_) return AskToStartGame();
    renderer_.Finish();
    std::cerr << "launcher: the update did not complete";
    if (!process_->end_reason().empty()) std::cerr << ": " << process_->end_reason();
    std::cerr << "\n";
    return core::kExitFailed;
  }
}

}  // namespace ui
