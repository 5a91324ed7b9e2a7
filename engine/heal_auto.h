// The update's automatic heal: where the patch chain can't bring the
// installation to the latest version (no patch leads on, or a patch meets a
// damaged archive), or where fetching what differs is fewer bytes than the
// chain (HealAcross=1), the installation is brought to the latest version
// from that version's published manifest, blob by blob, and the version is
// recorded. Without a usable manifest nothing is changed and the update
// goes on as it would have.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/install_check.h"
#include "pack/manifest.h"

namespace engine {

class Process;

// Why the update heals; the word the trace shows for it.
enum class HealReason { kNoPatchPath, kDamagedArchive, kAcross };
const char* HealReasonWord(HealReason reason);

enum class AutoHealResult {
  kUnavailable,  // no manifest of the latest version could be had or trusted: nothing changed
  kHealed,       // the installation is the latest version, recorded in version.ini
  kFailed,       // the heal began but didn't complete; the recorded version stays
  kStopped,      // the stop request was seen; the worker must end
  kChain,        // HealAcross: the patch chain is fewer bytes (or its size is unknown)
};

// The key of the patch information file's section whose entries give each
// patch's size in bytes, by the version it starts from (as in [patch]).
inline constexpr char kPatchSizeSection[] = "patch_size";

// The bytes of the patch chain from `from` to `latest` in the patch
// information file at `patch_info_file`: the sum of the [patch_size]
// entries along [patch]. Empty when the chain doesn't reach `latest` or an
// entry's size is missing or isn't a whole number of bytes.
std::optional<uint64_t> PatchChainBytes(const std::string& patch_info_file, const std::string& from,
                                        const std::string& latest);

// One run's automatic heal. The manifest is fetched at most once per
// object. Every step is traced with the first word "autoheal". Worker
// thread.
class AutoHeal {
 public:
  // `process` must outlive this object; its patch information is loaded.
  explicit AutoHeal(Process& process) : process_(process) {}

  // Heals the installation to the latest version for `reason`: asks until
  // the game is closed (as a patch does), settles interrupted patches,
  // checks the installation against the manifest, fetches and writes what is
  // missing or differs, checks again and records the version. Files the
  // manifest doesn't name are never touched.
  AutoHealResult Heal(HealReason reason);

  // HealAcross: compares the stored bytes of what differs from the latest
  // manifest with the patch chain's bytes, and heals (as Heal) only when
  // that is fewer bytes. kChain when the chain is to be taken.
  AutoHealResult HealIfSmaller();

 private:
  // The manifest's mirror list that the patch information names, "" for
  // none.
  std::string ManifestList() const;
  // Fetches and checks the manifest once; false when none can be used.
  bool LoadManifest();
  // Waits for the game to be closed, settles the installation and checks
  // it; false when the stop request was seen.
  bool Check(std::vector<pack::Finding>* findings);
  // Writes the plan for `findings`, checks again, records the version.
  AutoHealResult Write(HealReason reason, const std::vector<pack::Finding>& findings);

  Process& process_;
  bool loaded_ = false;
  bool usable_ = false;
  pack::Manifest manifest_;
  std::vector<std::string> mirrors_;
};

}  // namespace engine
