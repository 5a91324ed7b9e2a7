// The automatic heal: find and trust the latest version's manifest, compare,
// fetch and write what differs through the repair's own pieces (heal.h),
// check again, record the version.
#include "engine/heal_auto.h"

#include <algorithm>
#include <set>
#include <thread>

#include "core/format.h"
#include "core/ini_table.h"
#include "engine/heal.h"
#include "engine/heal_fetch.h"
#include "engine/process.h"
#include "engine/profile.h"
#include "engine/user_texts.h"
#include "engine/version_check.h"
#include "pack/repair_patch.h"
#include "platform/debug.h"
#include "platform/trace.h"
#include "window/notifications.h"
#include "window/window.h"

namespace engine {
namespace {

// The status line while the heal runs: the version healed to.
constexpr UserText kHealChecking{"HealChecking", "Checking the game's files against version %s..."};
// The file's number, their count, and the size still to come.
constexpr UserText kHealFetching{"HealFetching", "Repairing the game: file %s of %s, %s left"};
constexpr UserText kHealWriting{"HealWriting", "Repairing the game: writing the files..."};

// The heal's lines go to the trace and the debug output; the last one is
// the reason when the heal fails.
class TracedLines : public HealLines {
 public:
  void Line(std::string_view text) override {
    platform::Trace({"autoheal", "note", text});
    platform::DebugOutput("autoheal: " + std::string(text) + "\n");
    last_ = std::string(text);
  }
  const std::string& last() const { return last_; }

 private:
  std::string last_;
};

// A window that drops everything, for an engine driven without one.
class NoWindow : public ui::Window {
 protected:
  void DoPost(ui::Notification) override {}
  int64_t DoSend(ui::Notification) override { return 0; }
};

bool ParseBytes(std::string text, uint64_t* bytes) {
  core::TrimSpaces(text);
  if (text.empty() || text.size() > 19) return false;
  if (text.find_first_not_of("0123456789") != std::string::npos) return false;
  *bytes = std::stoull(text);
  return true;
}

size_t DamageCount(const std::vector<pack::Finding>& findings) {
  return static_cast<size_t>(std::count_if(findings.begin(), findings.end(), [](const auto& f) {
    return f.kind != pack::Damage::kExtraItem;
  }));
}

unsigned CheckThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

const char* HealReasonWord(HealReason reason) {
  switch (reason) {
    case HealReason::kNoPatchPath:
      return "no-patch-path";
    case HealReason::kDamagedArchive:
      return "damaged-archive";
    case HealReason::kAcross:
      return "across";
  }
  return "";
}

std::optional<uint64_t> PatchChainBytes(const std::string& patch_info_file, const std::string& from,
                                        const std::string& latest) {
  uint64_t total = 0;
  std::set<std::string> reached = {from};
  std::string version = from;
  while (GameVersionBefore(version, latest)) {
    std::string target, digest, size_text;
    std::string entry = ReadProfileString(patch_info_file, "patch", version);
    uint64_t bytes = 0;
    if (!ParsePatchEntry(entry, &target, &digest) || !reached.insert(target).second) return {};
    size_text = ReadProfileString(patch_info_file, kPatchSizeSection, version);
    if (!ParseBytes(size_text, &bytes) || total + bytes < total) return {};
    total += bytes;
    version = target;
  }
  return total;
}

std::string AutoHeal::ManifestList() const {
  // Relative manifest addresses are meant from the mirror that served the
  // patch information.
  std::vector<std::string> info_mirrors = MirrorListItems(process_.config().patchInfoUrl);
  size_t served = static_cast<size_t>(std::max(0, process_.patch_info_mirror()));
  std::string base = served < info_mirrors.size() ? info_mirrors[served] : "";
  return ManifestUrlList(base, process_.ReadPatchInfo(kManifestKey));
}

bool AutoHeal::LoadManifest() {
  if (loaded_) return usable_;
  loaded_ = true;
  std::string list = ManifestList();
  // No manifest named: the update goes on exactly as without this feature.
  if (list.empty()) return false;
  NoWindow none;
  ui::Window& window = process_.window() ? *process_.window() : none;
  std::string error;
  if (!FetchManifest(process_, window, list, &manifest_, &error)) {
    platform::Trace({"autoheal", "unavailable", error});
    return false;
  }
  const std::string& latest = process_.state().latestGameVersion;
  if (manifest_.version != latest) {
    platform::Trace({"autoheal", "unavailable",
                     "the manifest is of version " + manifest_.version + ", not " + latest});
    return false;
  }
  mirrors_ = MirrorListItems(list);
  usable_ = true;
  return true;
}

bool AutoHeal::Check(std::vector<pack::Finding>* findings) {
  process_.WaitForGameToClose();
  TracedLines lines;
  SettleBeforeHeal(process_, lines, manifest_);
  process_.PostTextToWindow(ui::UM_STATUS_TEXT,
                            core::SafeFormat(GetText(kHealChecking), {manifest_.version}), 0);
  *findings = pack::CheckInstallation(process_.config().installDir, manifest_, CheckThreads());
  return !process_.stop_requested();
}

AutoHealResult AutoHeal::Write(HealReason reason, const std::vector<pack::Finding>& findings) {
  pack::RepairPlan plan = pack::PlanRepair(manifest_, findings);
  const std::string from = process_.state().localGameVersion;
  platform::Trace({"autoheal", "start", HealReasonWord(reason), from, manifest_.version,
                   std::to_string(plan.blobs.size()), std::to_string(plan.blob_bytes)});
  NoWindow none;
  ui::Window& window = process_.window() ? *process_.window() : none;
  HealStatusTexts texts;
  texts.fetching = [](size_t number, size_t count, uint64_t left) {
    return core::SafeFormat(GetText(kHealFetching),
                            {std::to_string(number), std::to_string(count),
                             SizeText(static_cast<int64_t>((left + 1023) / 1024))});
  };
  texts.writing = [](const std::string&) { return GetText(kHealWriting); };
  TracedLines lines;
  process_.PostToWindow(ui::UM_PROGRESS_RANGE, 100, 0);
  bool written = FetchAndWritePlan(process_, window, lines, mirrors_, plan, texts, true);
  if (process_.stop_requested()) {
    platform::Trace({"autoheal", "stopped"});
    return AutoHealResult::kStopped;
  }
  size_t left = 0;
  if (written) {
    left = DamageCount(
        pack::CheckInstallation(process_.config().installDir, manifest_, CheckThreads()));
  }
  if (!written || left != 0) {
    std::string why =
        written ? std::to_string(left) + " files or items still differ" : lines.last();
    platform::Trace({"autoheal", "failed", why});
    return AutoHealResult::kFailed;
  }
  // Only a whole, checked installation is recorded as the new version.
  process_.SetLocalGameVersion(manifest_.version);
  platform::Trace({"autoheal", "done", manifest_.version});
  return AutoHealResult::kHealed;
}

AutoHealResult AutoHeal::Heal(HealReason reason) {
  if (!LoadManifest()) return AutoHealResult::kUnavailable;
  std::vector<pack::Finding> findings;
  if (!Check(&findings)) return AutoHealResult::kStopped;
  return Write(reason, findings);
}

AutoHealResult AutoHeal::HealIfSmaller() {
  if (ManifestList().empty()) return AutoHealResult::kChain;
  const RunState& state = process_.state();
  std::optional<uint64_t> chain = PatchChainBytes(process_.config().patchInfoFile,
                                                  state.localGameVersion, state.latestGameVersion);
  // Without the chain's size there is nothing to compare: the chain, as
  // without HealAcross. A chain that doesn't reach is the patch loop's to
  // find (and heal).
  if (!chain) {
    platform::Trace({"autoheal", "across", "chain size unknown", "chain"});
    return AutoHealResult::kChain;
  }
  if (!LoadManifest()) return AutoHealResult::kChain;
  std::vector<pack::Finding> findings;
  if (!Check(&findings)) return AutoHealResult::kStopped;
  uint64_t heal_bytes = pack::PlanRepair(manifest_, findings).blob_bytes;
  bool heal = heal_bytes < *chain;
  platform::Trace({"autoheal", "across", std::to_string(heal_bytes), std::to_string(*chain),
                   heal ? "heal" : "chain"});
  if (!heal) return AutoHealResult::kChain;
  return Write(HealReason::kAcross, findings);
}

}  // namespace engine
