// The hand-off with the mini client's downloader: its replacement when a new
// version is published, its start, the commands posted to its window, and
// the wait until it has delivered the first game data.
#include "engine/downloader_handoff.h"

#include <string>
#include <vector>

#include "core/file_helpers.h"
#include "core/launcher_table.h"
#include "engine/downloader_names.h"
#include "engine/process.h"
#include "engine/self_update.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "platform/window_channel.h"
#include "window/notifications.h"

namespace engine {
namespace {

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(slash + 1);
}

// True when the downloader's running marker is held.
bool DownloaderRuns() { return platform::MutexExists(kDownloaderName); }

// Waits (one round every `poll_ms`, ending early on the stop request) until
// `done` holds or `wait_ms` have passed; returns `done`'s last answer.
template <typename Condition>
bool WaitUntil(Process& process, uint64_t wait_ms, uint32_t poll_ms, Condition done) {
  uint64_t start = platform::NowMs();
  bool result = done();
  while (!result && platform::NowMs() - start < wait_ms && !process.stop_requested()) {
    if (process.WaitForStop(poll_ms)) break;
    result = done();
  }
  return result;
}

// Puts the new program in place of the installed one once no downloader
// runs from it (waiting up to `wait_ms`). The new program is renamed over
// the old one, so a replacement that fails at any point leaves the old
// program where it was. A running program's file could be replaced here,
// unlike on Windows, so the marker stands in for the lock: replacing it
// under a downloader that is still ending would leave the new one unstarted.
bool InstallDownloader(Process& process, const std::string& installed, uint64_t wait_ms) {
  if (!WaitUntil(process, wait_ms, kDownloaderPollMs, [] { return !DownloaderRuns(); })) {
    return false;
  }
  std::string image;
  if (!core::ReadFileBytes(process.config().newDownloaderFile, &image)) return false;
  int old_mode = platform::FileMode(installed);
  int mode = (old_mode >= 0 ? old_mode : 0755) | 0100;
  return platform::ReplaceFileAtomically(installed, image.data(), image.size(), mode);
}

}  // namespace

std::string InstalledDownloaderPath(const Process& process) {
  std::string name = FileNameOf(process.config().newDownloaderFile);
  return name.empty() ? "" : process.config().installDir + name;
}

bool ReplaceDownloader(Process& process, uint64_t delete_wait_ms) {
  process.RemoveStaleCopy(process.config().newDownloaderFile);
  bool told_to_stop = DownloaderRuns();
  process.StopDownloader();
  DownloadResult result = process.DownloadStep(process.config().newDownloaderUrl, false);
  if (result == DownloadResult::kStopped) return false;
  std::string installed = InstalledDownloaderPath(process);
  bool usable = result == DownloadResult::kComplete &&
                CheckDownloadedProgram(process.config().newDownloaderFile,
                                       process.config().launcherProgramPath,
                                       process.config().signerKeys,
                                       process.config().signerKeysMalformed) &&
                !installed.empty();
  if (!usable) {
    // The installed downloader stays. It was told to stop: let it end, so
    // that the start that follows brings it back instead of finding it
    // still on its way out.
    if (told_to_stop) {
      WaitUntil(process, delete_wait_ms, kDownloaderPollMs, [] { return !DownloaderRuns(); });
    }
    return !process.stop_requested();
  }
  if (InstallDownloader(process, installed, delete_wait_ms)) {
    process.SetLocalDownloaderVersion(process.state().latestDownloaderVersion);
  } else {
    platform::DebugOutput("the downloader could not be replaced: " + installed + "\n");
  }
  return !process.stop_requested();
}

bool WaitForFirstData(Process& process) {
  std::string first_data = process.config().installDir + platform::ToNativePath(kFirstDataPath);
  if (!platform::IsRegularFile(first_data)) {
    process.PostTextToWindow(ui::UM_STATUS_TEXT, core::GetText("WaitDownloader"), 3);
    // The stop request wakes the wait at once.
    while (!platform::IsRegularFile(first_data) && !process.WaitForStop(kDownloaderPollMs)) {
    }
  }
  if (process.stop_requested()) return false;
  process.PostToWindow(ui::UM_DOWNLOADER_DONE, 0, 0);
  return true;
}

void Process::StopDownloader() {
  if (DownloaderRuns()) NotifyDownloader(static_cast<int>(kDownloaderStop));
}

bool Process::StartDownloader() {
  if (DownloaderRuns()) return false;
  std::string installed = InstalledDownloaderPath(*this);
  // Nothing is started that isn't there.
  if (installed.empty() || !platform::IsRegularFile(installed)) return false;
  return platform::StartProgram(installed, {}, config_.installDir,
                                platform::ShowMode::kMinimizedNoActivate);
}

bool WaitForDownloaderWindow(Process& process, uint64_t wait_ms) {
  return WaitUntil(process, wait_ms, kDownloaderWindowPollMs, [] {
    return platform::FindWindowEndpoint(kDownloaderWindowClass, kDownloaderName).valid();
  });
}

void Process::NotifyDownloader(int code) {
  platform::WindowHandle window =
      platform::FindWindowEndpoint(kDownloaderWindowClass, kDownloaderName);
  if (!window.valid()) return;
  platform::Trace({"post", ui::MessageName(ui::WM_COMMAND), std::to_string(ui::CMD_DOWNLOADER),
                   std::to_string(code)});
  platform::PostWindowMessage(window, ui::WM_COMMAND, ui::CMD_DOWNLOADER, code);
}

bool Process::RunDownloaderSteps() {
  if (!config_.newDownloaderUrl.empty() && CheckDownloaderVersion()) {
    if (!ReplaceDownloader(*this)) return false;
  }
  // A command posted before the just-started downloader has opened its
  // window would be lost.
  if (StartDownloader()) WaitForDownloaderWindow(*this);
  NotifyDownloader(static_cast<int>(kDownloaderStarted));
  return WaitForFirstData(*this);
}

}  // namespace engine
