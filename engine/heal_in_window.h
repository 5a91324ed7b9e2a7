// Repair from the launcher window: a link on the news page (app:N@repair)
// checks the installation against the manifest of its version and repairs
// it on a worker thread of its own, reporting to the window as a download
// does (status line, progress bar, rate). Shared by the Qt and the Win32
// window; the front-end only hands it the link and the way to its thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/thread.h"
#include "engine/user_texts.h"
#include "window/notifications.h"
#include "window/window.h"

namespace engine {

class Process;

// The window's texts for a repair, with their English fallbacks.
// Said when the link is used while the update still runs.
inline constexpr UserText kRepairWaitUpdate{
    "RepairWaitUpdate", "The update is still running. Start the repair once it has ended."};
// Said when the link is used while a repair already runs.
inline constexpr UserText kRepairRunning{"RepairRunning", "The repair is already running."};
inline constexpr UserText kRepairStarting{"RepairStarting", "Checking the game's files..."};
// The repair's end: every file of the installed version is intact.
inline constexpr UserText kRepairDone{"RepairDone", "The game's files are intact."};
// The repair's end without success: the reason (one line, in English).
inline constexpr UserText kRepairFailed{"RepairFailed", "The repair did not complete: %s"};
// The game holds its files: the player must close it (said in a box).
inline constexpr UserText kRepairGameRunning{
    "RepairGameRunning", "The game is running. Please close it, then start the repair again."};

// The notification that a repair has ended, delivered (not traced) to the
// front-end after the last status line; wparam is 1 when the installation
// is intact. A number of the user range that no other program is told of.
inline constexpr uint32_t kRepairEnded = 1024 + 1000;  // WM_USER + 1000

// True when an app: link's command text asks for a repair: "repair" in any
// letter case, nothing else (the link's number is not looked at).
bool IsRepairCommand(std::string_view command);

class HealInWindow {
 public:
  // Hands a notification to the front-end's own queue (sent: handled on the
  // window's thread before it returns) without writing the trace; the
  // repair's reports are traced once, by this object. Any thread.
  using Deliver = std::function<void(ui::Notification notification, bool sent)>;

  // `process` must outlive this object; its update worker is the window's.
  HealInWindow(Process& process, Deliver deliver);
  // Stops a repair that still runs (the engine's stop request) and waits.
  ~HealInWindow();
  HealInWindow(const HealInWindow&) = delete;
  HealInWindow& operator=(const HealInWindow&) = delete;

  enum class Outcome {
    kNotRepair,  // the link is some other command: nothing happened
    kStarted,    // the repair runs; kRepairEnded follows when it ends
    kRefused,    // the update or a repair runs: said on the status line
  };
  // Answers an app: link. A repair starts only while neither the update
  // worker nor another repair runs, and never after the stop request (the
  // window is closing). Window's thread.
  Outcome OnAppCommand(int number, const std::string& command);

  // True while a repair's thread runs. Any thread.
  bool running() const { return worker_.running(); }
  // Waits for the repair's thread (after the engine's stop request it ends
  // at its next download, or when its writes are done). The window keeps
  // handling sent notifications while running() instead, then calls this.
  // Window's thread.
  void Join() { worker_.Join(); }

 private:
  class Reporter;
  void Run();

  Process& process_;
  std::unique_ptr<Reporter> reporter_;
  core::WorkerThread worker_;
};

}  // namespace engine
