// ConsoleWindow: the launcher window for machines without a display and for
// scripts. It owns the engine, handles the notifications on the main thread
// (also while it waits for the engine's worker), draws them as text, asks
// message boxes on the terminal, and at the update's end starts the game in
// hidden mode, asks on the terminal, or exits. Exit status 0 only when the
// update completed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/process.h"
#include "engine/startup.h"
#include "platform/window_channel.h"
#include "ui/console/console_renderer.h"
#include "ui/console/console_view.h"
#include "window/window.h"

namespace ui {

// What the console says on standard error for a box that nobody can answer
// (no terminal, no scripted answer): the title, the text and the answer
// taken, "(no terminal: answered No)".
std::string NoTerminalBoxText(std::string_view text, std::string_view title,
                              platform::Answer answer);

class ConsoleWindow : public Window, public engine::LauncherWindow {
 public:
  // Constructs the engine (which loads the configuration). Main thread.
  ConsoleWindow(std::optional<std::string> launcher_path, std::optional<std::string> pass_through,
                engine::ProcessOptions options = {});
  ~ConsoleWindow() override;

  // Starts the engine and handles notifications until the update has ended.
  // Messages from other processes are taken only when other programs are
  // meant to send them (window/outside_messages.h); others are traced as
  // "drop".
  // Returns core::kExitUpdated after a completed update that did not start the
  // game, core::kExitFailed when the worker ended without completing. The game
  // start, Ctrl+C and a failed engine start end the process instead.
  int RunModal() override;
  void StopEngine() override;

  engine::Process& process() { return *process_; }
  const ConsoleView& view() const { return view_; }

 protected:
  void DoPost(Notification notification) override;
  int64_t DoSend(Notification notification) override;

 private:
  struct Pending;

  // Handles everything queued; waits up to `wait_ms` (-1: no limit) for the
  // first item or a Wake. Never ends the process and never waits for the
  // worker: a close request and the hidden mode's game start are only noted.
  void HandleQueued(int wait_ms);
  // Ends a wait of HandleQueued (or the next one) without an item: the
  // worker's end, a stop request, the player's answer. Any thread.
  void Wake();
  void Handle(const Notification& notification);
  // Acts on what the handled messages asked for: a close request stops the
  // engine and ends the process; in hidden mode, the update's end starts the
  // game. Called by the loops that handle the queue, never from inside it.
  void ActOnRequests();
  // Handles notifications until the engine's worker has ended, then joins
  // it. The worker's sent notifications are handled meanwhile, so a worker
  // blocked in one ends; a close request that comes meanwhile is only noted
  // (every caller ends the process afterwards, or returns to start-up,
  // which does).
  void WaitForWorker();
  // The close button's operation: stop the engine, wait, end the process.
  [[noreturn]] void StopAndExit();
  // The start button's operation: start the game, stop the engine, end.
  [[noreturn]] void StartGame();
  // After a completed update outside hidden mode: asks on standard input
  // whether to start the game; returns the exit status when it isn't.
  int AskToStartGame();
  void OpenEndpoint();
  platform::Answer AskBox(std::string_view text, std::string_view title, platform::Buttons buttons);

  std::unique_ptr<engine::Process> process_;
  ConsoleView view_;
  ConsoleRenderer renderer_;
  std::thread::id owner_thread_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable handled_;
  std::deque<Pending*> queue_;
  bool woken_ = false;  // guarded by mutex_
  std::atomic<bool> box_open_{false};
  bool update_done_ = false;
  // Noted by Handle, acted on by ActOnRequests (main thread only).
  bool close_requested_ = false;
  bool start_game_requested_ = false;
  platform::WindowEndpoint endpoint_;
};

}  // namespace ui
