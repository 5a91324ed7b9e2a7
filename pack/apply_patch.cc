// The patch walk: plain directories and files of the patch go to disk,
// items below an installed archive's directory go into that archive through
// an EpkWriter, which commits the archive once its items are in.
#include "pack/apply_patch.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/file_helpers.h"
#include "core/launcher_table.h"
#include "pack/apply_disk.h"
#include "pack/epk_archive.h"
#include "pack/epk_item_view.h"
#include "pack/epk_journal.h"
#include "pack/epk_path.h"
#include "pack/epk_report.h"
#include "pack/epk_writer.h"
#include "pack/installed_names.h"
#include "pack/patch_space.h"
#include "platform/message_box.h"
#include "window/notifications.h"
#include "window/window.h"

namespace pack {
namespace {

// A path of 268 bytes can't hold more components than this; deeper trees
// exist only in damaged patches and are not walked.
constexpr int kMaxDepth = 200;

class PatchWalk {
 public:
  PatchWalk(const EpkArchive& patch, const std::string& install_dir, ApplyContext& context)
      : patch_(patch), context_(context), names_(install_dir) {}

  bool ApplyDirectory(uint32_t hash, int depth);
  // Looks up every installed archive, folder and file that the patch names
  // before anything is written: two installed names that differ only in
  // case make the patch refuse itself with a box naming both (false).
  bool CheckInstalledNames();
  // True when an installed archive named by the patch couldn't take its
  // items (damaged; reported).
  bool incomplete() const { return incomplete_; }
  // Flushes every folder that received a plain file, so that the renames
  // are on the disk before the caller records the version. False when a
  // flush failed.
  bool FlushFolders() const;

 private:
  bool ApplyInstalledArchive(uint32_t hash, const std::string& disk_path, int depth);
  bool ApplyArchive(uint32_t hash, int depth);
  // One file item of ApplyArchive; false stops the patch.
  bool ApplyArchiveFile(uint32_t hash);
  bool WriteLooseFile(uint32_t hash);
  bool Stopped() const { return context_.stop && context_.stop->load(); }
  void Visit() { context_.count.fetch_add(1); }
  // Counts the item, then finds and opens it in the patch (undecoded when
  // `raw`); reports a missing or unopenable item and returns null then.
  std::unique_ptr<ItemView> OpenPatchItem(uint32_t hash, bool raw);
  void PostProgress();
  // The path on disk of a patch item (checked by IsSafeItemPath): the
  // installed names it meets in their own case. False when two installed
  // names differ only in case from one of its components.
  bool DiskPath(const std::string& item_path, std::string* disk_path);
  platform::Answer Ask(const std::string& text, const std::string& title,
                       platform::Buttons buttons);
  // Parent for an inner path's file: its directories made at every
  // backslash. -1 when one can't be made.
  int64_t MakeParentDirs(std::string_view inner);

  const EpkArchive& patch_;
  ApplyContext& context_;
  InstalledNames names_;
  EpkArchive target_;
  EpkWriter* writer_ = nullptr;
  // Folders whose entries changed by a plain file's rename.
  std::set<std::string> renamed_in_;
  // Directories already walked: a cycle in a damaged patch is walked once.
  std::unordered_set<uint32_t> visited_;
  bool incomplete_ = false;
};

void PatchWalk::PostProgress() {
  uint32_t total = context_.total.load();
  if (!context_.window || total == 0) return;
  uint64_t percent = std::min<uint64_t>(100, uint64_t{context_.count.load()} * 100 / total);
  context_.window->Post(ui::UM_PROGRESS_POS, static_cast<int64_t>(percent), 0);
}

bool PatchWalk::DiskPath(const std::string& item_path, std::string* disk_path) {
  InstalledNames::Match match = names_.Resolve(platform::ToNativePath(item_path));
  *disk_path = match.path;
  return !match.ambiguous();
}

bool PatchWalk::FlushFolders() const {
  bool ok = true;
  for (const std::string& folder : renamed_in_) ok = platform::SyncDirectory(folder) && ok;
  return ok;
}

bool PatchWalk::CheckInstalledNames() {
  InstalledNames::Match clash;
  if (FindNameClash(patch_, &names_, &clash)) return true;
  Ask(NameClashText(clash), core::GetText("Error"), platform::Buttons::kOk);
  return false;
}

platform::Answer PatchWalk::Ask(const std::string& text, const std::string& title,
                                platform::Buttons buttons) {
  if (context_.window) return context_.window->Ask(text, title, buttons);
  return platform::ShowMessageBox(text, title, buttons, nullptr);
}

bool PatchWalk::ApplyDirectory(uint32_t hash, int depth) {
  if (depth > kMaxDepth) return true;
  if (hash != 0) {
    if (!visited_.insert(hash).second) return true;
    int id = patch_.FindItem(hash);
    if (id < 0) {
      ReportKey("ItemNotExistInEPK");
      return true;
    }
    std::unique_ptr<ItemView> view = OpenItem(patch_, id, 0, false);
    if (!view) {
      ReportKey("FailInOpenEPKItem");
      return true;
    }
    std::string path = view->path();
    CloseItem(std::move(view));
    Visit();
    // A path that would leave the installation folder counts as a folder
    // without an installed archive: nothing below it is applied.
    if (!IsSafeItemPath(path)) return true;
    std::string disk_path;
    if (!DiskPath(path, &disk_path)) return false;
    if (HasEpkExtension(path)) return ApplyInstalledArchive(hash, disk_path, depth);
    CreateDirectories(disk_path);
    names_.Created(disk_path);
  }
  std::vector<uint32_t> dirs, files;
  patch_.ListChildDirs(hash, &dirs);
  patch_.ListChildFiles(hash, &files);
  if (!dirs.empty() && Stopped()) return false;
  for (uint32_t dir : dirs) {
    if (!ApplyDirectory(dir, depth + 1)) return false;
  }
  for (uint32_t file : files) {
    if (Stopped() || !WriteLooseFile(file)) return false;
    PostProgress();
  }
  return true;
}

bool PatchWalk::ApplyInstalledArchive(uint32_t hash, const std::string& disk_path, int depth) {
  target_.CloseArchive();
  if (!platform::IsRegularFile(disk_path)) return true;
  if (!target_.OpenArchive(disk_path, OpenMode::kWrite)) {
    // A journal that can't be rolled back leaves an archive that must not
    // be taken as patched: the patch stops (reported by the opening).
    if (JournalExists(disk_path)) return false;
    // An installed archive that is damaged can't take its items (the
    // opening named it): the rest of the patch goes on, but the patch
    // doesn't count as applied, so it is applied again next time.
    incomplete_ = true;
    return true;
  }
  if (!EpkWriter::CanWrite(target_)) {
    ReportKey("UnknowEPKFormat", {disk_path});
    target_.CloseArchive();
    incomplete_ = true;
    return true;
  }
  EpkWriter writer(&target_);
  writer.SetReuseFreed(context_.reuse_freed);
  writer_ = &writer;
  bool result = ApplyArchive(hash, depth);
  if (result && !writer.Commit()) {
    ReportKey("FailInWriteToEPK", {}, writer_->system_code());
    result = false;
  }
  // An archive is never left half patched: whatever stopped the walk, it
  // returns to its state before the patch, which is then applied again.
  if (!result) writer.Rollback();
  writer_ = nullptr;
  target_.CloseArchive();
  return result;
}

int64_t PatchWalk::MakeParentDirs(std::string_view inner) {
  int64_t parent = 0;
  size_t start = 0;
  for (size_t i = 1; i < inner.size(); ++i) {
    if (inner[i] != '\\') continue;
    if (i > start) {
      parent =
          writer_->EnsureDirItem(inner.substr(start, i - start), static_cast<uint32_t>(parent));
      if (parent < 0) return -1;
    }
    start = i + 1;
  }
  return parent;
}

std::unique_ptr<ItemView> PatchWalk::OpenPatchItem(uint32_t hash, bool raw) {
  Visit();
  int id = patch_.FindItem(hash);
  if (id < 0) {
    ReportKey("ItemNotExistInEPK");
    return nullptr;
  }
  std::unique_ptr<ItemView> view = OpenItem(patch_, id, 0, raw);
  if (!view) ReportKey("FailInOpenEPKItem");
  return view;
}

bool PatchWalk::ApplyArchiveFile(uint32_t hash) {
  std::unique_ptr<ItemView> view = OpenPatchItem(hash, true);
  if (!view) return true;
  std::string archive, inner;
  if (!SplitArchivePath(view->path(), &archive, &inner) || LastComponent(inner).empty()) {
    ReportKey("FailInCheckEPKFile");
    return true;
  }
  int64_t parent = MakeParentDirs(inner);
  if (parent < 0) {
    if (!writer_->failed()) return true;  // reported; the item has no parent
    ReportKey("FailInWriteToEPK", {}, writer_->system_code());
    return false;
  }
  switch (
      writer_->AddFileItem(inner, static_cast<uint32_t>(parent), view->record(), view->data())) {
    case EpkWriter::AddResult::kFailed:
      ReportKey("FailInWriteToEPK", {}, writer_->system_code());
      return false;
    case EpkWriter::AddResult::kSkipped:
      return true;
    case EpkWriter::AddResult::kAdded:
    case EpkWriter::AddResult::kUnchanged:
      break;
  }
  CloseItem(std::move(view));
  return true;
}

bool PatchWalk::ApplyArchive(uint32_t hash, int depth) {
  if (depth > kMaxDepth) return true;
  std::vector<uint32_t> files, dirs;
  patch_.ListChildFiles(hash, &files);
  // Every file visited moves the bar, also one that was skipped, so a
  // patch ends at 100 percent.
  for (uint32_t file : files) {
    if (Stopped() || !ApplyArchiveFile(file)) return false;
    PostProgress();
  }
  patch_.ListChildDirs(hash, &dirs);
  for (uint32_t dir : dirs) {
    if (Stopped()) return false;
    if (!visited_.insert(dir).second) continue;
    Visit();
    int id = patch_.FindItem(dir);
    if (id < 0) {
      ReportKey("ItemNotExistInEPK");
      continue;
    }
    std::unique_ptr<ItemView> view = OpenItem(patch_, id, 0, false);
    if (!view) {
      ReportKey("FailInOpenEPKItem");
      continue;
    }
    std::string archive, inner;
    if (!SplitArchivePath(view->path(), &archive, &inner)) {
      ReportKey("FailInCheckEPKFile");
    } else if (writer_->EnsureDirsOfPath(inner) < 0 && writer_->failed()) {
      ReportKey("FailInWriteToEPK", {}, writer_->system_code());
      return false;
    }
    CloseItem(std::move(view));
    if (!ApplyArchive(dir, depth + 1)) return false;
  }
  return true;
}

bool PatchWalk::WriteLooseFile(uint32_t hash) {
  std::unique_ptr<ItemView> view = OpenPatchItem(hash, false);
  if (!view) return true;
  // A file whose path would leave the installation folder is skipped like
  // a missing item.
  if (!IsSafeItemPath(view->path())) {
    ReportKey("ItemNotExistInEPK");
    return true;
  }
  std::string disk_path;
  if (!DiskPath(view->path(), &disk_path)) return false;
  std::string_view contents(reinterpret_cast<const char*>(view->current()),
                            view->unpacked_length());
  // The old file stays in place until the new one is complete and on the
  // disk; a file that can't be created or put in place asks the user.
  for (;;) {
    std::string temp_path;
    platform::File file = CreateDiskFile(disk_path, &temp_path);
    if (file.valid()) {
      if (!contents.empty() && !core::WriteWithRetry(file, contents.data(),
                                                     static_cast<uint32_t>(contents.size()), 0u)) {
        platform::AbandonReplacement(std::move(file), temp_path);
        return false;
      }
      if (CommitDiskFile(std::move(file), temp_path, disk_path, contents)) {
        names_.Created(disk_path);
        renamed_in_.insert(DiskFolderOf(disk_path));
        break;
      }
    }
    platform::Answer answer =
        Ask(disk_path, core::GetText("CreateFileFailed"), platform::Buttons::kAbortRetryIgnore);
    if (answer == platform::Answer::kIgnore) return true;
    if (answer != platform::Answer::kRetry) return false;
  }
  CloseItem(std::move(view));
  return true;
}

}  // namespace

bool ApplyPatch(const std::string& patch_path, const std::string& install_dir,
                ApplyContext& context) {
  context.archive_damaged = false;
  EpkArchive patch;
  if (!patch.OpenArchive(patch_path, OpenMode::kRead)) return false;
  if (context.check_space && !EnsurePatchSpace(patch, install_dir, context)) return false;
  context.total.store(patch.header().live_count);
  context.count.store(0);
  PatchWalk walk(patch, install_dir, context);
  if (!walk.CheckInstalledNames()) return false;
  bool walked = walk.ApplyDirectory(0, 0);
  bool flushed = walk.FlushFolders();
  context.archive_damaged = walked && flushed && walk.incomplete();
  return flushed && walked && !walk.incomplete();
}

}  // namespace pack
