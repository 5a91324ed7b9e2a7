// Checking and repairing the installation against the published manifest of
// its version (the console's --verify and --repair): the manifest is found
// through the patch information file, checked for trust, compared with the
// installation, and what is missing or damaged is fetched blob by blob from
// the content store beside it and written back crash-safely.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pack/install_check.h"
#include "pack/manifest.h"
#include "pack/repair_patch.h"
#include "window/window.h"

namespace net {
class HttpSocket;
}

namespace engine {

class Process;

// Where a check or repair says what it finds and does, one line at a time.
class HealLines {
 public:
  // Shows (or records) one line of the report. Any thread.
  virtual void Line(std::string_view text) = 0;

 protected:
  ~HealLines() = default;
};

// The window a check or repair reports to: the notifications of a download
// (status, progress, rate) and lines of its own (the findings). A front-end
// implements Line and DoSend, and calls NoteNotification from its DoPost.
class HealWindow : public ui::Window, public HealLines {
 public:
  // While `client` is set, one round of its mirrors ends the download: its
  // abort flag is set at the second request to `first_url` (the list's
  // first item, asked again only once every mirror has failed), or after
  // more than `limit` connection attempts (the status "TryConnect"; mirrors
  // that can't be reached make no request). The download client tries its
  // mirrors without end, and a file that no mirror has must end the
  // attempt. Null clears it. Before the download starts.
  void LimitAttempts(net::HttpSocket* client, size_t limit, const std::string& first_url = "");

 protected:
  // Counts a posted notification against the attempt limit. Any thread.
  void NoteNotification(const ui::Notification& notification);

 private:
  std::mutex mutex_;
  net::HttpSocket* client_ = nullptr;  // guarded by mutex_
  size_t limit_ = 0;
  size_t attempts_ = 0;
  std::string first_request_;  // the status text of a request to the first item
  size_t first_requests_ = 0;
};

// The command-line options that select a check or a repair.
inline constexpr char kVerifyOption[] = "--verify";
inline constexpr char kRepairOption[] = "--repair";
bool IsHealOption(std::string_view argument);

// Checks the installation of `process` (its configuration loaded, `window`
// attached) against the manifest of its recorded game version and prints
// each finding and a summary; with `repair`, then fetches and writes what
// is missing or damaged, and checks again. Returns 0 when the installation
// (finally) has nothing missing or damaged — for a check, nothing differing
// at all — and 1 otherwise, also when the manifest can't be had or trusted.
// Files the manifest doesn't name are never touched. Main thread.
int RunHeal(Process& process, HealWindow& window, bool repair);

// The pieces of a repair, shared by --repair and the update's automatic heal
// (heal_auto.h). Each reports its notifications to `window` and its lines
// to `lines`. Worker or main thread, one heal at a time.

// Puts an installation that an interrupted patch or repair left back in
// order before it is checked: every archive of `manifest` with a rollback
// journal is restored to its state before that change, and the repair
// patch and blobs left in the configuration folder are removed. Call only
// while the game doesn't run.
void SettleBeforeHeal(Process& process, HealLines& lines, const pack::Manifest& manifest);

// Fetches every blob of `plan` from the content stores beside `mirrors`
// (each checked by its SHA-256) and writes the plan: what stands where a
// file belongs is moved aside, unreadable archives are rebuilt whole, the
// rest goes in through a patch applied with the journaled patch walk (with
// the disk-space check when `check_space`). True when everything was
// written; false (said on `lines`) at the first blob that can't be had
// intact, the first failed write, or the stop request. What was written
// stays, and the next heal takes up the rest. Files the plan doesn't name
// are never touched.
// The status line says `texts.fetching(number, count, bytes_left)` before
// each blob and `texts.writing(what)` before each write ("" for the patch).
struct HealStatusTexts {
  std::function<std::string(size_t number, size_t count, uint64_t bytes_left)> fetching;
  std::function<std::string(const std::string& what)> writing;
};
bool FetchAndWritePlan(Process& process, ui::Window& window, HealLines& lines,
                       const std::vector<std::string>& mirrors, const pack::RepairPlan& plan,
                       const HealStatusTexts& texts, bool check_space);

// The program's start for `option` (kVerifyOption or kRepairOption): the
// application name, the installation folder as the current directory, the
// text table, the single-instance check, the engine, then RunHeal. Returns
// the exit status. Main thread.
int RunHealCommand(std::string_view option, HealWindow& window);

}  // namespace engine
