// The update sequence on the engine's worker thread: patch information,
// self-update, the mini client's downloader, the patch loop (download, MD5
// check, apply, record), the server information file, and the closing
// notifications.
#include <set>
#include <string>

#include "core/exit_codes.h"
#include "core/file_helpers.h"
#include "core/launcher_table.h"
#include "engine/patch_digest.h"
#include "engine/patch_info_trust.h"
#include "engine/process.h"
#include "net/http_socket.h"
#include "pack/apply_patch.h"
#include "platform/file.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "window/notifications.h"

namespace engine {
namespace {

// The mutex that the running game holds.
constexpr char kGameMutex[] = "Zemra_client";
// The saved copy of the server information file, in the configuration
// folder.
constexpr char kServerInfoCopy[] = "borough_config.ini";

// Status codes of UM_STATUS_TEXT from the engine.
constexpr int64_t kStatusChecking = 1;
constexpr int64_t kStatusApplying = 2;
constexpr int64_t kStatusDone = 3;

// Copies `from` over `to` as a whole (temporary file, flush, rename).
bool CopyFileAtomically(const std::string& from, const std::string& to) {
  std::string data;
  if (!core::ReadFileBytes(from, &data, 256 << 20)) return false;
  return platform::ReplaceFileAtomically(to, data.data(), data.size());
}

}  // namespace

bool Process::Start(ui::Window* handle) {
  stopRequested.store(false);
  downloader_->set_abort(false);
  window.store(handle);
  downloader_->set_window(handle);
  SendTextToWindow(ui::UM_GAME_VERSION, localGameVersion);
  SendTextToWindow(ui::UM_LAUNCHER_VERSION, localLauncherVersion);
  if (!configLoaded) return false;
  return workerThread.Start([this] { Run(); });
}

void Process::Run() {
  platform::RemoveFile(patchInfoFile);
  platform::RemoveFile(serverInfoFile);
  if (DownloadStep(patchInfoUrl, false) != DownloadResult::kComplete) return;
  if (!AcceptPatchInformation(*this)) return;
  if (CheckLauncherVersion() && !RunSelfUpdate()) return;
  if (isMini && !RunDownloaderSteps()) return;
  NotifyDownloader(1);
  if (!RunPatchLoop()) return;
  if (!FetchServerInfo()) return;
  NotifyDownloader(2);
  PostToWindow(ui::UM_PROGRESS_RANGE, 100, 0);
  PostToWindow(ui::UM_PROGRESS_POS, 100, 0);
  PostTextToWindow(ui::UM_STATUS_TEXT, core::GetText("UpdateOK"), kStatusDone);
  PostToWindow(ui::UM_UPDATE_DONE, 0, 0);
}

// Patches one after the other until the game is current. False when the
// worker must end.
bool Process::RunPatchLoop() {
  // A patch list that leads back to a version this run has had already
  // would be applied round and round; it has no way on either.
  std::set<std::string> reached = {localGameVersion};
  while (PrepareNextPatch() == 1) {
    if (!reached.insert(patchTargetVersion).second) ReportPatchNotFound();
    std::string path;
    for (;;) {
      if (DownloadStep(patchUrl, true) != DownloadResult::kComplete) return false;
      path = downloader_->local_path();
      if (patchDigest.empty()) break;
      PostTextToWindow(ui::UM_STATUS_TEXT, core::GetText("CheckingMD5"), kStatusChecking);
      if (PatchDigestMatches(path, patchDigest)) break;
      // A wrong or damaged copy: fetch it again from its beginning.
      platform::RemoveFile(path);
    }
    PostTextToWindow(ui::UM_STATUS_TEXT, core::GetText("Decompressing"), kStatusApplying);
    if (!ApplyPatchStep(path)) return false;
  }
  return true;
}

bool Process::ApplyPatchStep(const std::string& path) {
  PostToWindow(ui::UM_PROGRESS_RANGE, 100, 0);
  // The game must not run while its files change; the launcher only probes
  // the game's mutex and never holds it while applying.
  for (;;) {
    bool game_running = false;
    {
      platform::NamedMutex probe;
      if (!probe.Create(kGameMutex, &game_running)) game_running = false;
    }
    if (!game_running) break;
    if (Ask(core::GetText("ClientRunning"), "", platform::Buttons::kRetryCancel) !=
        platform::Answer::kRetry) {
      platform::ExitNow(core::kExitCancelled);
    }
  }
  pack::ApplyContext context;
  context.window = window.load();
  context.stop = &stopRequested;
  bool applied = pack::ApplyPatch(path, installDir, context);
  patchItemTotal.store(context.total.load());
  if (!applied) return false;
  SetLocalGameVersion(patchTargetVersion);
  return true;
}

// Fetches the server information file and keeps a copy as
// borough_config.ini. False when the worker must end.
bool Process::FetchServerInfo() {
  if (DownloadStep(serverInfoUrl, false) != DownloadResult::kComplete) return false;
  // The copy's result is of no consequence to the update.
  CopyFileAtomically(downloader_->local_path(), configDir + "/" + kServerInfoCopy);
  return true;
}

}  // namespace engine
