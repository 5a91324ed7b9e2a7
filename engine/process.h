// Process: the update engine. It reads the installation's configuration when
// it is made, and on a worker thread of its own brings the installation up to
// date (patch information, self-update, the mini client's downloader, game
// patches, server information), telling the window what happens through the
// notifications of window/notifications.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/thread.h"
#include "net/download_settings.h"
#include "platform/ed25519.h"
#include "platform/message_box.h"

namespace net {
class HttpSocket;
}
namespace ui {
class Window;
}

namespace engine {

// What tests and tools may change about an engine; the launcher uses the
// defaults.
struct ProcessOptions {
  // The waits and limits of the download client. Its output folder is always
  // set to the configuration folder.
  net::DownloadSettings download;
  // The program file whose appended configuration block is read; "" means
  // this program's own file.
  std::string embedded_config_source;
};

// Outcome of one download step.
enum class DownloadResult {
  kComplete,   // the file is complete at the download client's local path
  kAbandoned,  // the address list was empty or unusable
  kStopped,    // the stop request was seen: the worker must end at once
};

// What the installation's configuration says: folders, addresses and their
// local copies, the game program, the mini-client flag and the text handed
// on. Filled by the constructor and fixed afterwards, so any thread may read
// it. Texts are UTF-8; folders end in "/".
struct Configuration {
  bool loaded = false;              // launcher.ini and version.ini were found
  std::string launcherProgramPath;  // the launcher program file
  std::string installDir;           // its folder, with a trailing separator
  std::string configDir;            // installDir + application name, no trailing separator
  std::string gameExePath;
  std::string launcherIniPath;
  std::string versionIniPath;
  std::string patchInfoUrl, patchInfoFile;
  std::string serverInfoUrl, serverInfoFile;
  std::string newLauncherUrl, newLauncherFile;
  std::string newDownloaderUrl, newDownloaderFile;
  std::string webPageUrls;
  std::string manualUrl;
  std::string passThrough;
  bool isMini = false;
  // KeepPatches=1 in launcher.ini: applied patches stay in the
  // configuration folder (by default they are deleted once recorded).
  bool keepPatches = false;
  // SignedPatchInfo of the configuration block (patch_info_trust.h).
  bool signedPatchInfo = false;
  // HealAcross of the configuration block (engine/heal_auto.h): heal
  // across a patch chain when that is fewer bytes.
  bool healAcross = false;
  // The block's trust settings (signer_keys.h): its SignerKeys (empty when
  // it names none), whether that value was malformed (then nothing is
  // trusted), its Channel, and AllowPlainPage.
  std::vector<platform::PublicKey> signerKeys;
  bool signerKeysMalformed = false;
  std::string channel;
  bool allowPlainPage = false;
  // When the configuration did not load: the file at fault, and the section
  // or key it lacks ("" when the file itself is missing).
  std::string faultyFile;
  std::string missingSetting;
};

// What a run learns and changes: the installed versions (read from
// version.ini, changed when a new version is recorded), the published ones
// and the next patch. The worker owns it while it runs; other threads read
// it only while no worker runs (the window gets copies of the texts in the
// notifications).
struct RunState {
  std::string localLauncherVersion, localGameVersion, localDownloaderVersion;
  std::string latestLauncherVersion, latestGameVersion, latestDownloaderVersion;
  std::string patchUrl;
  std::string patchTargetVersion;
  std::string patchDigest;  // lower-case hexadecimal, possibly empty
};

class Process {
 public:
  // Makes every text empty, creates the download client and loads the
  // configuration (config().loaded tells whether it loaded). `launcherPath` is
  // the launcher program file whose installation is meant (replacement
  // mode); without it this program's own file is. `passThrough` is the text
  // handed on to a new launcher. Main thread.
  Process(std::optional<std::string> launcherPath, std::optional<std::string> passThrough,
          ProcessOptions options = {});
  // Stops and joins a worker that still runs, then deletes the download
  // client.
  virtual ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // ---- Configuration (configuration.cc) ------------------------------------

  // Record a new installed version in version.ini (the rest of the file
  // stays as it was), keep it, and send UM_LAUNCHER_VERSION or
  // UM_GAME_VERSION when a window is set. False when version.ini could not
  // be written; the new version is still used for the rest of the run.
  bool SetLocalLauncherVersion(const std::string& version);
  bool SetLocalGameVersion(const std::string& version);
  // The same for LocalDownloader, without a notification.
  bool SetLocalDownloaderVersion(const std::string& version);
  // Writes `value` under `key` in section "version" of version.ini; false
  // when the file could not be replaced.
  bool WriteVersionValue(const std::string& key, const std::string& value);
  // Reads `key` from section "version" of the downloaded patch information
  // file ("" when missing).
  std::string ReadPatchInfo(const std::string& key) const;

  // ---- The update sequence (update_sequence.cc) ---------------------------

  // Clears the stop request, remembers the window (not owned; it must
  // outlive the worker), sends the installed versions, and starts the worker
  // on Run. False when the configuration did not load (nothing started; the
  // trace line "badconfig", the file, and what it lacks or "file" names the
  // cause, and ConfigurationProblem() says it). Window's thread, once.
  bool Start(ui::Window* window);
  // The worker's routine: the whole update sequence. When it ends without
  // completing (and without the stop request), it posts UM_STATUS_TEXT with
  // the reason (status code 4) and keeps it for end_reason().
  void Run();
  // Why the last run ended without completing the update: "" when it
  // completed, was stopped, or still runs. Read it once WorkerRunning() is
  // false.
  const std::string& end_reason() const { return end_reason_; }
  // Sets the stop request and the download client's abort flag (and a side
  // download's, see SideDownload), and wakes WaitForStop. Any thread;
  // returns at once.
  void RequestStop();
  // True while the worker runs (until its routine has returned).
  bool WorkerRunning() const;
  // Called on the worker's thread when its routine has returned (and
  // WorkerRunning() is false), so that a window waiting for it needn't
  // poll. Set before Start; empty for none.
  void set_worker_end_notice(std::function<void()> notice) {
    worker_end_notice_ = std::move(notice);
  }
  // Sleeps up to `timeout_ms` or until the stop request is made; returns
  // stop_requested(). Worker thread.
  bool WaitForStop(uint32_t timeout_ms);
  // While it lives, the stop request also sets `client`'s abort flag: for
  // downloads made with a client other than downloader().
  class SideDownload {
   public:
    SideDownload(Process& process, net::HttpSocket& client);
    ~SideDownload();
    SideDownload(const SideDownload&) = delete;
    SideDownload& operator=(const SideDownload&) = delete;

   private:
    Process& process_;
  };
  // Waits until the worker has ended. The window's thread must keep
  // handling sent notifications meanwhile, so it waits with its own loop on
  // WorkerRunning() instead, and calls this only afterwards.
  void JoinWorker();

  // The download step: downloads `urlList` into the configuration folder and
  // waits for it. A file longer than `max_bytes` (0: no limit) is refused
  // before anything of it is written, as a failed attempt. Worker thread.
  DownloadResult DownloadStep(const std::string& urlList, bool cacheAllowed,
                              uint64_t max_bytes = 0);
  // Removes a stale local copy; when it is locked, asks Abort/Retry/Ignore
  // ("DeleteFileFailed"): Abort ends the process, Ignore keeps the file.
  void RemoveStaleCopy(const std::string& path);
  // Applies the downloaded patch at `path` once the game is not running,
  // then records patchTargetVersion and deletes the patch (it is never read
  // again) unless keepPatches. False when the patch failed or the stop
  // request was seen; last_patch_met_damaged_archive() then tells whether
  // the only fault was an installed archive that is damaged.
  bool ApplyPatchStep(const std::string& path);
  bool last_patch_met_damaged_archive() const { return last_patch_met_damaged_archive_; }
  // Returns once the game isn't running: while its mutex exists, asks
  // Retry/Cancel ("ClientRunning"); Cancel ends the process. The launcher
  // only probes the mutex and never holds it. Worker thread.
  void WaitForGameToClose();

  // ---- Versions and the patch list (version_check.cc) ---------------------

  // True when every version of the patch information file is safe
  // (IsSafeVersion): latest_launch, latest_game, latest_downloader, and the
  // keys and targets of the "patch" section; latest_launch must not be empty
  // when it differs from the installed one (a self-update records it). False
  // after an OK box ("UnsafeVersion" with the file and the key) otherwise;
  // nothing is then applied.
  bool CheckPublishedVersions();
  // True when the published launcher version differs from the installed
  // one; sends UM_LATEST_LAUNCHER_VERSION.
  bool CheckLauncherVersion();
  // True when the published downloader version differs from the installed
  // one.
  bool CheckDownloaderVersion();
  // 0 when the game is current; 1 when patchUrl, patchTargetVersion and
  // patchDigest describe the next patch; kNoPatchPath when no patch leads
  // on (the patch loop then heals, or calls ReportPatchNotFound with
  // patch_missing_detail()).
  static constexpr int kNoPatchPath = 2;
  int PrepareNextPatch();
  // Why the last PrepareNextPatch found no patch: the unreadable line, or
  // "" when there is no line for the installed version.
  const std::string& patch_missing_detail() const { return patch_missing_detail_; }

  // ---- Self-update and the downloader (the self-update files) -------------

  // Hands over to the downloaded new launcher: ends the process once it has
  // started. Returns only when the new program failed its check (it has been
  // deleted then), or could not be made executable or started (reported
  // with ReportError); the running launcher stays.
  void LaunchNewLauncher();
  void StopDownloader();
  // Starts the installed downloader unless one runs or its program is
  // missing. True when this call started it.
  bool StartDownloader();
  // Posts CMD_DOWNLOADER with `code` to the downloader's window, if any.
  void NotifyDownloader(int code);
  // Step 4 of the sequence for a mini client; false when the worker must end.
  bool RunDownloaderSteps();
  // Step 3 when the launcher versions differ: ends the process once the new
  // launcher has taken over; returns when it could not, and the worker must
  // end then.
  void RunSelfUpdate();

  // ---- Talking to the window (process.cc) ---------------------------------

  // Null-safe helpers: they do nothing without a window.
  void PostToWindow(uint32_t message, int64_t wparam, int64_t lparam);
  void PostTextToWindow(uint32_t message, const std::string& text, int64_t lparam);
  void SendTextToWindow(uint32_t message, const std::string& text);
  // A message box owned by the window (or the main window when none is set).
  platform::Answer Ask(const std::string& text, const std::string& title,
                       platform::Buttons buttons);

  net::HttpSocket& downloader() { return *downloader_; }

  // The configuration, fixed once the constructor has loaded it.
  const Configuration& config() const { return config_; }
  // Why the configuration did not load, for the user: the file and what it
  // lacks. "" when it loaded.
  std::string ConfigurationProblem() const;
  // The mirror (index in PatchInfo's list) that served the accepted patch
  // information, -1 before it was had.
  int patch_info_mirror() const { return patch_info_mirror_; }
  // The run's state. Only the engine's own operations change it; see
  // RunState for who may read it when.
  const RunState& state() const { return state_; }

  // The window that receives the notifications (not owned; it must outlive
  // the worker), also for the download client. Start sets it; tests that
  // drive single steps set it here. Before the worker starts.
  void AttachWindow(ui::Window* window);
  ui::Window* window() const { return window_.load(); }
  // True once the stop request was made. Any thread.
  bool stop_requested() const { return stop_requested_.load(); }
  // The stop request itself, for work that polls it (a patch walk).
  const std::atomic<bool>& stop_flag() const { return stop_requested_; }
  // Live items of the patch archive being applied, for progress.
  uint32_t patch_item_total() const { return patch_item_total_.load(); }

 private:
  // Fills the folders, the addresses (embedded block first, then
  // launcher.ini) and the installed versions. False when launcher.ini or
  // version.ini is missing. Constructor only.
  bool LoadConfiguration(const std::optional<std::string>& launcherPath);
  // Takes the six server-side settings from the configuration block appended
  // to the program file, when there is a sound one; leaves them alone else.
  void LoadEmbeddedConfiguration();
  // Notes why the configuration can't be used; returns false.
  bool Unusable(const std::string& file, const std::string& missing);
  // The local copy of a downloaded file: configDir and the address's file
  // name.
  std::string LocalCopy(const std::string& url) const;
  void SetFileKey(const std::string& key, const std::string& value);
  // The update sequence; true when it completed.
  bool RunSteps();
  // Keeps the first reason given for ending the run without completing it.
  void EndBecause(const std::string& reason);
  // The reason for a download whose address list (`key`'s value) can't be
  // used.
  void EndBecauseUnusable(const std::string& key, const std::string& url);
  bool RunPatchLoop();
  // Shows "PatchNotFound" (after `detail`, when there is one) in a box
  // titled "Error", opens manualUrl and ends the process.
  [[noreturn]] void ReportPatchNotFound(const std::string& detail = "");
  bool FetchServerInfo();

  ProcessOptions options_;
  Configuration config_;
  RunState state_;
  std::atomic<ui::Window*> window_{nullptr};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> run_ended_{false};
  // Written by the worker only; read by others once it has ended.
  std::string end_reason_;
  std::function<void()> worker_end_notice_;
  // Guards side_download_ and wakes WaitForStop.
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  net::HttpSocket* side_download_ = nullptr;
  std::atomic<uint32_t> patch_item_total_{0};
  // Worker only.
  int patch_info_mirror_ = -1;
  bool last_patch_met_damaged_archive_ = false;
  std::string patch_missing_detail_;
  std::unique_ptr<net::HttpSocket> downloader_;
  core::WorkerThread worker_thread_;
};

}  // namespace engine
