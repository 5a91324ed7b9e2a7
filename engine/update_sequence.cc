// The update sequence on the engine's worker thread: patch information,
// self-update, the mini client's downloader, the patch loop (download, MD5
// check, apply, record), the server information file, and the closing
// notifications.
#include <set>
#include <string>

#include "core/exit_codes.h"
#include "core/file_helpers.h"
#include "core/format.h"
#include "core/launcher_table.h"
#include "engine/heal_auto.h"
#include "engine/patch_digest.h"
#include "engine/patch_info_trust.h"
#include "engine/process.h"
#include "engine/small_fetch.h"
#include "engine/profile.h"
#include "engine/user_texts.h"
#include "engine/server_info_trust.h"
#include "net/http_socket.h"
#include "net/local_name.h"
#include "pack/apply_patch.h"
#include "platform/file.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/trace.h"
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
// The reason the worker ended without completing the update.
constexpr int64_t kStatusFailed = 4;

// The box for a patch that no mirror delivers intact; older text tables
// lack its key, so it has a text of its own.
constexpr char kPatchDamagedKey[] = "PatchDamaged";
constexpr char kPatchDamagedText[] =
    "The patch %s on the update server is damaged. Retry to download it again, or Cancel to "
    "stop the update.";

// The text of `key`, or `fallback` when the loaded table lacks the key.
std::string TextOr(const std::string& key, const char* fallback) {
  std::string text = core::GetText(key);
  return text.rfind(key + ":isn't in str_tab:", 0) == 0 ? fallback : text;
}

// Fetches the next patch until a copy matches its digest (any copy when the
// digest is empty) and leaves its path in `path`. A copy that doesn't match
// is deleted and the next mirror is tried (the same one when the copy was
// resumed from an earlier file); once every mirror that delivers has given
// a damaged copy, the "PatchDamaged" box asks: Retry goes round
// the mirrors again, Cancel ends the process. False when the worker must
// end.
bool FetchCheckedPatch(Process& process, std::string* path) {
  net::HttpSocket& http = process.downloader();
  std::set<int> damaged;
  size_t first = 0;
  for (;;) {
    // A copy resumed from (or found whole in) an earlier run's file may be
    // damaged by that file; only a copy fetched whole counts against a
    // mirror.
    bool fresh = !platform::IsRegularFile(
        net::LocalFilePath(process.config().configDir, process.state().patchUrl));
    const std::string& digest = process.state().patchDigest;
    // The digest is taken as the download writes the file; only a file
    // found complete on disk is read again.
    PatchHasher hasher(digest);
    bool started =
        http.Download(process.state().patchUrl, true, first, digest.empty() ? nullptr : &hasher);
    if (started) http.Wait();
    if (process.stop_requested() || !started || http.result() != 1) return false;
    *path = http.local_path();
    if (digest.empty()) return true;
    process.PostTextToWindow(ui::UM_STATUS_TEXT, core::GetText("CheckingMD5"), kStatusChecking);
    if (DownloadedPatchMatches(http, hasher, digest)) return true;
    platform::RemoveFile(*path);
    int mirror = http.completed_mirror();
    if (!fresh) {
      first = static_cast<size_t>(mirror);
      continue;
    }
    // A mirror that comes round again means every other one has failed or
    // was damaged too.
    bool seen_before = !damaged.insert(mirror).second;
    first = static_cast<size_t>(mirror) + 1;
    if (!seen_before && damaged.size() < http.mirror_count()) continue;
    std::string text = core::SafeFormat(TextOr(kPatchDamagedKey, kPatchDamagedText),
                                        {net::LocalFileName(process.state().patchUrl)});
    if (process.Ask(text, core::GetText("Error"), platform::Buttons::kRetryCancel) !=
        platform::Answer::kRetry) {
      platform::ExitNow(core::kExitCancelled);
    }
    damaged.clear();
    first = 0;
  }
}

// Copies `from` over `to` as a whole (temporary file, flush, rename).
bool CopyFileAtomically(const std::string& from, const std::string& to) {
  std::string data;
  if (!core::ReadFileBytes(from, &data, 256 << 20)) return false;
  return platform::ReplaceFileAtomically(to, data.data(), data.size());
}

}  // namespace

bool Process::Start(ui::Window* handle) {
  stop_requested_.store(false);
  downloader_->set_abort(false);
  AttachWindow(handle);
  SendTextToWindow(ui::UM_GAME_VERSION, state_.localGameVersion);
  SendTextToWindow(ui::UM_LAUNCHER_VERSION, state_.localLauncherVersion);
  if (!config_.loaded) {
    platform::Trace({"badconfig", config_.faultyFile,
                     config_.missingSetting.empty() ? "file" : config_.missingSetting});
    return false;
  }
  run_ended_.store(false);
  return worker_thread_.Start([this] {
    Run();
    run_ended_.store(true);
    if (worker_end_notice_) worker_end_notice_();
  });
}

void Process::Run() {
  end_reason_.clear();
  if (RunSteps() || stop_requested_.load()) {
    end_reason_.clear();
    return;
  }
  // Every other end is a dead end for the player unless it is said.
  if (end_reason_.empty()) end_reason_ = GetText(kUpdateIncomplete);
  PostTextToWindow(ui::UM_STATUS_TEXT, end_reason_, kStatusFailed);
}

void Process::EndBecause(const std::string& reason) {
  if (end_reason_.empty()) end_reason_ = reason;
}

void Process::EndBecauseUnusable(const std::string& key, const std::string& url) {
  EndBecause(core::SafeFormat(GetText(kUnusableAddress), {key, url.empty() ? "\"\"" : url}));
}

bool Process::RunSteps() {
  platform::RemoveFile(config_.patchInfoFile);
  platform::RemoveFile(config_.serverInfoFile);
  if (DownloadStep(config_.patchInfoUrl, false, kMaxInformationFileBytes) != DownloadResult::kComplete) {
    EndBecauseUnusable("PatchInfo", config_.patchInfoUrl);
    return false;
  }
  if (!AcceptPatchInformation(*this)) return false;
  patch_info_mirror_ = downloader_->completed_mirror();
  // An error page or any other file where the patch information belongs
  // would read as "no versions published" and send the run astray.
  if (!ProfileFileHasSection(config_.patchInfoFile, "version")) {
    EndBecause(core::SafeFormat(GetText(kNotPatchInfo), {config_.patchInfoUrl}));
    return false;
  }
  // Versions become file names and command-line tokens: a file whose
  // versions aren't of the safe form is refused as a whole (its box says so).
  if (!CheckPublishedVersions()) return false;
  if (CheckLauncherVersion()) {
    RunSelfUpdate();
    return false;
  }
  if (config_.isMini && !RunDownloaderSteps()) return false;
  NotifyDownloader(1);
  if (!RunPatchLoop()) return false;
  if (!FetchServerInfo()) return false;
  NotifyDownloader(2);
  PostToWindow(ui::UM_PROGRESS_RANGE, 100, 0);
  PostToWindow(ui::UM_PROGRESS_POS, 100, 0);
  PostTextToWindow(ui::UM_STATUS_TEXT, core::GetText("UpdateOK"), kStatusDone);
  PostToWindow(ui::UM_UPDATE_DONE, 0, 0);
  return true;
}

// Patches one after the other until the game is current. Where the chain
// can't lead there (no patch leads on, or a patch meets a damaged archive),
// or where healing is fewer bytes (HealAcross), the installation is healed
// to the latest version from its manifest instead; without one, those ends
// are as they always were. False when the worker must end.
bool Process::RunPatchLoop() {
  // A patch list that leads back to a version this run has had already
  // would be applied round and round; it has no way on either.
  std::set<std::string> reached = {state_.localGameVersion};
  AutoHeal heal(*this);
  bool first = true;
  for (;;) {
    int next = PrepareNextPatch();
    if (next == 0) return true;
    bool circle = next == 1 && !reached.insert(state_.patchTargetVersion).second;
    if (next == kNoPatchPath || circle) {
      AutoHealResult healed = heal.Heal(HealReason::kNoPatchPath);
      if (healed == AutoHealResult::kHealed) continue;
      if (healed == AutoHealResult::kStopped) return false;
      ReportPatchNotFound(circle ? "" : patch_missing_detail_);
    }
    if (first && config_.healAcross) {
      AutoHealResult across = heal.HealIfSmaller();
      if (across == AutoHealResult::kHealed) continue;
      if (across == AutoHealResult::kStopped) return false;
    }
    first = false;
    std::string path;
    if (!FetchCheckedPatch(*this, &path)) {
      EndBecauseUnusable("url", state_.patchUrl);
      return false;
    }
    PostTextToWindow(ui::UM_STATUS_TEXT, core::GetText("Decompressing"), kStatusApplying);
    if (ApplyPatchStep(path)) continue;
    std::string target = state_.patchTargetVersion;
    if (last_patch_met_damaged_archive_ && !stop_requested_.load()) {
      AutoHealResult healed = heal.Heal(HealReason::kDamagedArchive);
      if (healed == AutoHealResult::kHealed) continue;
      if (healed == AutoHealResult::kStopped) return false;
    }
    EndBecause(core::SafeFormat(GetText(kPatchFailed), {target, state_.localGameVersion}));
    return false;
  }
}

void Process::WaitForGameToClose() {
  for (;;) {
    bool game_running = false;
    {
      platform::NamedMutex probe;
      if (!probe.Create(kGameMutex, &game_running)) game_running = false;
    }
    if (!game_running) return;
    if (Ask(core::GetText("ClientRunning"), "", platform::Buttons::kRetryCancel) !=
        platform::Answer::kRetry) {
      platform::ExitNow(core::kExitCancelled);
    }
  }
}

bool Process::ApplyPatchStep(const std::string& path) {
  PostToWindow(ui::UM_PROGRESS_RANGE, 100, 0);
  last_patch_met_damaged_archive_ = false;
  // The game must not run while its files change.
  WaitForGameToClose();
  pack::ApplyContext context;
  context.window = window_.load();
  context.stop = &stop_requested_;
  context.check_space = true;
  bool applied = pack::ApplyPatch(path, config_.installDir, context);
  patch_item_total_.store(context.total.load());
  last_patch_met_damaged_archive_ = !applied && context.archive_damaged;
  if (!applied) return false;
  // Once the version is recorded the patch is never read again; only a
  // recorded version lets it go (a failed record applies it again).
  if (SetLocalGameVersion(state_.patchTargetVersion) && !config_.keepPatches) {
    platform::RemoveFile(path);
  }
  return true;
}

// Fetches the server information file and keeps a copy as
// borough_config.ini. False when the worker must end.
bool Process::FetchServerInfo() {
  if (config_.signedPatchInfo) {
    return FetchSignedServerInfo(*this, config_.configDir + "/" + kServerInfoCopy);
  }
  if (DownloadStep(config_.serverInfoUrl, false, kMaxInformationFileBytes) != DownloadResult::kComplete) {
    EndBecauseUnusable("ServerInfo", config_.serverInfoUrl);
    return false;
  }
  // The copy's result is of no consequence to the update.
  CopyFileAtomically(downloader_->local_path(), config_.configDir + "/" + kServerInfoCopy);
  return true;
}

}  // namespace engine
