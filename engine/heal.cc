// The check and the repair of an installation against its manifest: find
// and trust the manifest, compare, report; fetch the blobs of what is
// missing or damaged, rebuild lost archives whole and put the rest back
// through a patch applied with the journaled patch walk.
#include "engine/heal.h"

#include <algorithm>
#include <thread>

#include "core/file_helpers.h"
#include "core/ini_table.h"
#include "core/launcher_table.h"
#include "engine/heal_fetch.h"
#include "engine/patch_info_trust.h"
#include "engine/small_fetch.h"
#include "engine/process.h"
#include "net/http_socket.h"
#include "pack/apply_patch.h"
#include "pack/epk_journal.h"
#include "pack/install_check.h"
#include "pack/repair_patch.h"
#include "platform/file.h"
#include "platform/named_mutex.h"
#include "window/notifications.h"

namespace engine {
namespace {

// The mutex that the running game holds.
constexpr char kGameMutex[] = "Zemra_client";
// The patch a repair writes and applies, in the configuration folder.
constexpr char kRepairPatchName[] = "repair.epk";

// Blobs fetched and checked, read back by their digest.
class FetchedBlobs : public pack::BlobSource {
 public:
  explicit FetchedBlobs(std::string folder) : folder_(std::move(folder)) {}
  ~FetchedBlobs() override {
    for (const std::string& path : paths_) platform::RemoveFile(path);
  }
  void Add(const std::string& path) { paths_.push_back(path); }
  bool Read(const std::string& sha256, std::string* bytes) override {
    return core::ReadFileBytes(folder_ + "/" + sha256, bytes);
  }

 private:
  std::string folder_;
  std::vector<std::string> paths_;
};

std::string FindingLine(const pack::Finding& f) {
  std::string line = std::string(pack::DamageWord(f.kind)) + "\t" + f.path;
  if (!f.item.empty()) line += "\t" + f.item;
  return line;
}

// Prints the findings and a summary; returns how many are more than an
// extra item.
size_t Report(HealWindow& window, const std::vector<pack::Finding>& findings,
              const std::string& version) {
  size_t damage = 0;
  for (const pack::Finding& f : findings) {
    window.Line(FindingLine(f));
    if (f.kind != pack::Damage::kExtraItem) ++damage;
  }
  window.Line(std::to_string(damage) + " missing or damaged, " +
              std::to_string(findings.size() - damage) + " extra, against version " + version);
  return damage;
}

// The patch information and the manifest it names for the installed
// version. False (said on the window) when either can't be had or trusted.
bool LoadManifest(Process& process, HealWindow& window, pack::Manifest* manifest,
                  std::vector<std::string>* mirrors) {
  const Configuration& config = process.config();
  platform::RemoveFile(config.patchInfoFile);
  // Unlike an update's window, a check from a script must end when the
  // server can't be reached: one round of the mirrors.
  std::vector<std::string> info_mirrors = MirrorListItems(config.patchInfoUrl);
  size_t redirects = static_cast<size_t>(process.downloader().settings().max_redirects) + 1;
  window.LimitAttempts(&process.downloader(), info_mirrors.size() * redirects,
                       info_mirrors.empty() ? "" : info_mirrors[0]);
  DownloadResult fetched = process.DownloadStep(config.patchInfoUrl, false, kMaxInformationFileBytes);
  window.LimitAttempts(nullptr, 0);
  if (fetched != DownloadResult::kComplete || !AcceptPatchInformation(process)) {
    window.Line("the patch information could not be had");
    return false;
  }
  // Relative manifest addresses are meant from the mirror that served the
  // patch information.
  size_t served = static_cast<size_t>(std::max(0, process.downloader().completed_mirror()));
  std::string base = served < info_mirrors.size() ? info_mirrors[served] : "";
  std::string list = ManifestUrlList(base, process.ReadPatchInfo(kManifestKey));
  if (list.empty()) {
    window.Line("the update server publishes no manifest");
    return false;
  }
  std::string error;
  if (!FetchManifest(process, window, list, manifest, &error)) {
    window.Line(error);
    return false;
  }
  if (manifest->version != process.state().localGameVersion) {
    window.Line("the manifest is of version " + manifest->version + ", the installed version is " +
                process.state().localGameVersion + "; nothing was changed");
    return false;
  }
  *mirrors = MirrorListItems(list);
  return true;
}

// Fetches every blob of `plan`; false (said) when one can't be had intact.
bool FetchBlobs(Process& process, ui::Window& window, HealLines& lines,
                const std::vector<std::string>& mirrors, const pack::RepairPlan& plan,
                const HealStatusTexts& texts, FetchedBlobs* blobs) {
  uint64_t left = plan.blob_bytes;
  size_t index = 0;
  for (const auto& [sha256, size] : plan.blobs) {
    ++index;
    window.PostText(ui::UM_STATUS_TEXT, texts.fetching(index, plan.blobs.size(), left), 0);
    std::string path;
    if (!FetchBlob(process, window, lines, mirrors, sha256, &path)) {
      lines.Line("blob " + sha256 + " could not be had intact from any mirror");
      return false;
    }
    blobs->Add(path);
    left -= std::min(left, size);
  }
  return true;
}

// Moves whatever stands where a file of the manifest belongs out of the way
// (it may hold the player's own files, so it is kept under another name).
bool MoveAside(HealLines& lines, const std::string& root, const std::string& path) {
  std::string native = pack::InstalledPath(root, path);
  for (int n = 1; n < 1000; ++n) {
    std::string aside = native + ".aside" + (n > 1 ? std::to_string(n) : "");
    if (platform::IsDirectory(aside) || platform::IsRegularFile(aside)) continue;
    if (!platform::RenameFile(native, aside)) break;
    lines.Line("moved aside\t" + path + "\t" + aside);
    return true;
  }
  lines.Line("can't move aside\t" + path);
  return false;
}

// Writes what the plan calls for. False (said) on the first failure; what
// was written stays, and the next run repairs the rest.
bool WriteRepairs(Process& process, ui::Window& window, HealLines& lines,
                  const pack::RepairPlan& plan, FetchedBlobs& blobs, const HealStatusTexts& texts,
                  bool check_space) {
  const std::string& root = process.config().installDir;
  for (const std::string& path : plan.not_files) {
    if (!MoveAside(lines, root, path)) return false;
  }
  std::string error;
  for (const pack::ManifestArchive* archive : plan.rebuilds) {
    if (process.stop_requested()) return false;
    window.PostText(ui::UM_STATUS_TEXT, texts.writing(archive->path), 0);
    if (!pack::RebuildArchive(root, *archive, blobs, &error)) {
      lines.Line(error);
      return false;
    }
  }
  if (plan.files.empty() && plan.items.empty()) return true;
  std::string patch = process.config().configDir + "/" + kRepairPatchName;
  if (!pack::WriteRepairPatch(plan, blobs, patch, &error)) {
    lines.Line(error);
    return false;
  }
  window.PostText(ui::UM_STATUS_TEXT, texts.writing(""), 0);
  pack::ApplyContext context;
  context.window = &window;
  context.stop = &process.stop_flag();
  context.check_space = check_space;
  bool applied = pack::ApplyPatch(patch, root, context);
  platform::RemoveFile(patch);
  if (!applied) lines.Line("the repair could not be written");
  return applied;
}

// Removes what an interrupted repair may have left in the configuration
// folder: its patch and blobs (files named by a SHA-256, which nothing else
// there is).
void RemoveLeftovers(const std::string& config_dir) {
  platform::RemoveFile(config_dir + "/" + kRepairPatchName);
  std::vector<std::string> names;
  if (!platform::ListDirectory(config_dir, &names)) return;
  for (const std::string& name : names) {
    bool digest =
        name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (digest) platform::RemoveFile(config_dir + "/" + name);
  }
}

// Finishes what an interrupted patch or repair left: an archive with a
// rollback journal is restored to its state before that change, which the
// check then sees (a journal left after a commit would otherwise undo a
// repair the next time the archive is written).
void SettleJournals(HealLines& lines, const std::string& root, const pack::Manifest& manifest) {
  for (const pack::ManifestArchive& archive : manifest.archives) {
    std::string path = pack::InstalledPath(root, archive.path);
    if (!platform::IsRegularFile(path) || !pack::JournalExists(path)) continue;
    if (pack::RecoverArchive(path) == pack::RecoverResult::kFailed) {
      lines.Line("the rollback journal of " + archive.path + " could not be applied");
    }
  }
}

bool GameRunning() {
  bool running = false;
  platform::NamedMutex probe;
  return probe.Create(kGameMutex, &running) && running;
}

}  // namespace

void SettleBeforeHeal(Process& process, HealLines& lines, const pack::Manifest& manifest) {
  SettleJournals(lines, process.config().installDir, manifest);
  RemoveLeftovers(process.config().configDir);
}

bool FetchAndWritePlan(Process& process, ui::Window& window, HealLines& lines,
                       const std::vector<std::string>& mirrors, const pack::RepairPlan& plan,
                       const HealStatusTexts& texts, bool check_space) {
  FetchedBlobs blobs(process.config().configDir);
  return FetchBlobs(process, window, lines, mirrors, plan, texts, &blobs) &&
         WriteRepairs(process, window, lines, plan, blobs, texts, check_space);
}

void HealWindow::LimitAttempts(net::HttpSocket* client, size_t limit,
                               const std::string& first_url) {
  std::lock_guard<std::mutex> lock(mutex_);
  // One round over the mirrors, then the download gives up: a check or a
  // repair is asked for now and must end, not wait for a server for ever.
  if (client_ != nullptr) client_->set_round_limit(0);
  client_ = client;
  if (client_ != nullptr && limit != 0) client_->set_round_limit(1);
  limit_ = limit;
  attempts_ = 0;
  first_request_ = first_url.empty() ? "" : core::GetText("WaitForDownload") + first_url;
  first_requests_ = 0;
}

void HealWindow::NoteNotification(const ui::Notification& n) {
  if (n.message != ui::UM_STATUS_TEXT) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (client_ == nullptr) return;
  bool again = !first_request_.empty() && n.text == first_request_ && ++first_requests_ > 1;
  bool too_many = n.text == core::GetText("TryConnect") && ++attempts_ > limit_;
  if (again || too_many) client_->set_abort(true);
}

bool IsHealOption(std::string_view argument) {
  return argument == kVerifyOption || argument == kRepairOption;
}

int RunHeal(Process& process, HealWindow& window, bool repair) {
  if (!process.config().loaded) {
    window.Line(process.ConfigurationProblem());
    return 1;
  }
  pack::Manifest manifest;
  std::vector<std::string> mirrors;
  if (!LoadManifest(process, window, &manifest, &mirrors)) return 1;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const std::string& root = process.config().installDir;
  if (repair && !GameRunning()) SettleBeforeHeal(process, window, manifest);
  window.PostText(ui::UM_STATUS_TEXT, "Checking the installation", 0);
  std::vector<pack::Finding> findings = pack::CheckInstallation(root, manifest, threads);
  size_t damage = Report(window, findings, manifest.version);
  if (!repair) return findings.empty() ? 0 : 1;
  if (damage == 0) return 0;
  if (GameRunning()) {
    window.Line("the game is running; close it and repair again");
    return 1;
  }
  pack::RepairPlan plan = pack::PlanRepair(manifest, findings);
  window.Line("fetching " + std::to_string(plan.blobs.size()) + " blobs (" +
              std::to_string(plan.blob_bytes) + " bytes)");
  HealStatusTexts texts;
  texts.fetching = [](size_t number, size_t count, uint64_t left) {
    return "Repair: fetching " + std::to_string(number) + " of " + std::to_string(count) + " (" +
           std::to_string(left) + " bytes left)";
  };
  texts.writing = [](const std::string& what) {
    return what.empty() ? std::string("Repair: writing") : "Repair: rebuilding " + what;
  };
  if (!FetchAndWritePlan(process, window, window, mirrors, plan, texts, false)) return 1;
  window.Line("after the repair:");
  findings = pack::CheckInstallation(root, manifest, threads);
  return Report(window, findings, manifest.version) == 0 ? 0 : 1;
}

}  // namespace engine
