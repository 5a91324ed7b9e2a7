// The window's repair: the link's decision, the refusals, the repair's own
// thread and how its reports reach the front-end.
#include "engine/heal_in_window.h"

#include <mutex>

#include "core/format.h"
#include "core/launcher_table.h"
#include "engine/heal.h"
#include "engine/process.h"
#include "platform/named_mutex.h"
#include "platform/trace.h"

namespace engine {
namespace {

// The mutex that the running game holds.
constexpr char kGameMutex[] = "Zemra_client";

bool GameRunning() {
  bool running = false;
  platform::NamedMutex probe;
  return probe.Create(kGameMutex, &running) && running;
}

// Traces a line of the report as "heal" and its tab-separated parts (a
// finding: its kind, the file, the item).
void TraceLine(std::string_view text) {
  std::string_view parts[3];
  size_t count = 0;
  while (count < 2) {
    size_t tab = text.find('\t');
    if (tab == std::string_view::npos) break;
    parts[count++] = text.substr(0, tab);
    text.remove_prefix(tab + 1);
  }
  parts[count++] = text;
  if (count == 1) platform::Trace({"heal", parts[0]});
  if (count == 2) platform::Trace({"heal", parts[0], parts[1]});
  if (count == 3) platform::Trace({"heal", parts[0], parts[1], parts[2]});
}

}  // namespace

// The repair's window: notifications go to the front-end's queue (traced
// once, by the contract's Post and Send); the report's lines go to the
// trace ("heal", the line's parts) and the last one is kept as the reason for a
// failed repair.
class HealInWindow::Reporter : public HealWindow {
 public:
  explicit Reporter(HealInWindow::Deliver deliver) : deliver_(std::move(deliver)) {}

  void Line(std::string_view text) override {
    TraceLine(text);
    std::lock_guard<std::mutex> lock(mutex_);
    last_line_ = std::string(text);
  }
  std::string last_line() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_line_;
  }
  void Hand(ui::Notification n) { deliver_(std::move(n), false); }

 protected:
  void DoPost(ui::Notification n) override {
    NoteNotification(n);
    deliver_(std::move(n), false);
  }
  int64_t DoSend(ui::Notification n) override {
    NoteNotification(n);
    deliver_(std::move(n), true);
    return 0;
  }

 private:
  HealInWindow::Deliver deliver_;
  std::mutex mutex_;
  std::string last_line_;
};

bool IsRepairCommand(std::string_view command) {
  static constexpr std::string_view kRepair = "repair";
  if (command.size() != kRepair.size()) return false;
  for (size_t i = 0; i < kRepair.size(); ++i) {
    char c = command[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kRepair[i]) return false;
  }
  return true;
}

HealInWindow::HealInWindow(Process& process, Deliver deliver)
    : process_(process), reporter_(std::make_unique<Reporter>(std::move(deliver))) {}

HealInWindow::~HealInWindow() {
  if (worker_.running()) process_.RequestStop();
  worker_.Join();
}

HealInWindow::Outcome HealInWindow::OnAppCommand(int, const std::string& command) {
  if (!IsRepairCommand(command)) return Outcome::kNotRepair;
  // One job writes the installation at a time; the window is closing once
  // the stop request was made.
  if (process_.stop_requested()) return Outcome::kRefused;
  const UserText* refusal = nullptr;
  if (process_.WorkerRunning()) refusal = &kRepairWaitUpdate;
  if (worker_.running()) refusal = &kRepairRunning;
  if (refusal != nullptr) {
    reporter_->PostText(ui::UM_STATUS_TEXT, GetText(*refusal), 0);
    return Outcome::kRefused;
  }
  reporter_->PostText(ui::UM_STATUS_TEXT, GetText(kRepairStarting), 0);
  if (!worker_.Start([this] { Run(); })) {
    reporter_->PostText(ui::UM_STATUS_TEXT,
                        core::SafeFormat(GetText(kRepairFailed), {"no thread could be made"}), 0);
    return Outcome::kRefused;
  }
  return Outcome::kStarted;
}

void HealInWindow::Run() {
  // The engine's downloads report to the window they are attached to: the
  // repair's own while it runs (the update worker has ended).
  ui::Window* previous = process_.window();
  process_.AttachWindow(reporter_.get());
  bool intact = RunHeal(process_, *reporter_, true) == 0;
  process_.AttachWindow(previous);
  if (!process_.stop_requested()) {
    if (intact) {
      reporter_->PostText(ui::UM_STATUS_TEXT, GetText(kRepairDone), 0);
    } else if (GameRunning()) {
      // The one end the player must act on.
      std::string text = GetText(kRepairGameRunning);
      reporter_->PostText(ui::UM_STATUS_TEXT, text, 0);
      reporter_->Ask(text, core::GetText("Warning"), platform::Buttons::kOk);
    } else {
      reporter_->PostText(ui::UM_STATUS_TEXT,
                          core::SafeFormat(GetText(kRepairFailed), {reporter_->last_line()}), 0);
    }
  }
  reporter_->Hand(ui::Notification{kRepairEnded, intact ? 1 : 0, 0, {}});
}

}  // namespace engine
