// Opening an archive, its record indexes, lookups, child listings and the
// names and paths of items.
#include "pack/epk_archive.h"

#include <algorithm>
#include <cstring>

#include "core/file_helpers.h"
#include "pack/codec.h"
#include "pack/epk_areas.h"
#include "pack/epk_journal.h"
#include "pack/epk_report.h"
#include "platform/error.h"

namespace pack {
namespace {

// The longest stored name read back (with its terminating zero).
constexpr uint32_t kMaxNameBytes = 272;
// Deeper parent chains than this can't make a path short enough (every
// level adds a name and a backslash); a cycle ends here too.
constexpr int kMaxDepth = static_cast<int>(kMaxPathBytes / 2) + 1;

}  // namespace

EpkArchive::EpkArchive() { InitCodec(); }
EpkArchive::~EpkArchive() { CloseArchive(); }

bool EpkArchive::OpenArchive(const std::string& path, OpenMode mode) {
  CloseArchive();
  if (!platform::IsRegularFile(path)) return false;
  if (mode == OpenMode::kWrite && RecoverArchive(path) == RecoverResult::kFailed) {
    ReportKey("OpenFileFailed", {path});
    return false;
  }
  platform::File file = platform::OpenFile(
      path, mode == OpenMode::kWrite ? platform::Access::kReadWrite : platform::Access::kRead,
      platform::Disposition::kOpenExisting);
  if (!file.valid()) {
    ReportKey("OpenFileFailed", {path}, platform::LastError());
    return false;
  }
  int64_t size = file.Size();
  file_ = std::move(file);
  file_size_ = size < 0 ? 0 : static_cast<uint64_t>(size);
  path_ = path;
  mode_ = mode;
  if (!ReadHeaderAndTable()) {
    CloseArchive();
    return false;
  }
  BuildIndexes();
  // A patch is read item after item: one mapping for all of them instead of
  // one per item, and names read from memory instead of one read each. An
  // archive that can't be mapped is read as before.
  if (mode == OpenMode::kRead && file_size_ > 0 && file_size_ <= SIZE_MAX) {
    whole_.Map(file_, 0, static_cast<size_t>(file_size_));
  }
  open_ = true;
  return true;
}

bool EpkArchive::ReadHeaderAndTable() {
  header_ = EpkHeader{};
  if (file_size_ < kHeaderBytes || !core::ReadExact(file_, &header_, kHeaderBytes)) {
    ReportKey("ReadEPKHeadFailed", {path_});
    return false;
  }
  if (header_.magic != kEpkMagic) {
    ReportKey("UnknowEPKFormat", {path_});
    return false;
  }
  uint64_t table_offset = header_.table_offset;
  if (table_offset < kHeaderBytes || table_offset > file_size_ ||
      core::SeekTo(file_, static_cast<int64_t>(table_offset)) < 0) {
    ReportKey("EPKSeekError", {path_, header_.table_offset});
    return false;
  }
  // The table must lie inside the file before anything is allocated for it.
  uint64_t table_bytes = uint64_t{header_.capacity} * kRecordBytes;
  if (table_offset + table_bytes > file_size_ || header_.record_count > header_.capacity) {
    ReportKey("ReadEPKTableFailed", {path_});
    return false;
  }
  original_table_.assign(static_cast<size_t>(table_bytes), 0);
  if (table_bytes > 0 &&
      !core::ReadExact(file_, original_table_.data(), static_cast<uint32_t>(table_bytes))) {
    ReportKey("ReadEPKTableFailed", {path_});
    return false;
  }
  records_.resize(header_.record_count);
  if (header_.record_count > 0) {
    std::memcpy(records_.data(), original_table_.data(), records_.size() * kRecordBytes);
  }
  original_records_ = header_.record_count;
  if (mode_ == OpenMode::kWrite) {
    bool sorted = std::is_sorted(
        records_.begin(), records_.end(),
        [](const ItemRecord& a, const ItemRecord& b) { return a.path_hash < b.path_hash; });
    // Records whose areas leave the item region or overlap would make the
    // writer place new bytes over the header, the table or live items.
    std::vector<std::string> faults;
    if (!sorted || !CheckAreas(*this, &faults, 1)) {
      ReportKey("UnknowEPKFormat", {path_});
      return false;
    }
  } else {
    original_table_.clear();
    original_table_.shrink_to_fit();
  }
  return true;
}

void EpkArchive::BuildIndexes() {
  live_by_hash_.clear();
  live_by_hash_.reserve(records_.size());
  children_.clear();
  children_.reserve(records_.size());
  for (int id = 0; id < static_cast<int>(records_.size()); ++id) {
    const ItemRecord& r = records_[static_cast<size_t>(id)];
    if (!IsLive(r)) continue;
    live_by_hash_[r.path_hash] = id;
    children_.emplace_back(r.parent_hash, id);
  }
  std::sort(children_.begin(), children_.end());
}

bool EpkArchive::CloseArchive() {
  whole_.Unmap();
  dir_paths_.clear();
  file_.Close();
  file_ = platform::File();
  open_ = false;
  header_ = EpkHeader{};
  records_.clear();
  records_.shrink_to_fit();
  original_records_ = 0;
  original_table_.clear();
  original_table_.shrink_to_fit();
  live_by_hash_.clear();
  children_.clear();
  added_children_.clear();
  added_names_.clear();
  file_size_ = 0;
  return true;
}

int EpkArchive::FindItem(uint32_t hash) const {
  auto it = live_by_hash_.find(hash);
  return it == live_by_hash_.end() ? -1 : it->second;
}

template <typename Keep>
void EpkArchive::ListChildIds(uint32_t parent, Keep keep, std::vector<int>* ids) const {
  // Hash 0 stands for the top of the tree: a record claiming it can't be
  // anybody's child (and would make the tree a cycle).
  ids->clear();
  auto range =
      std::equal_range(children_.begin(), children_.end(), std::make_pair(parent, 0),
                       [](const std::pair<uint32_t, int>& a, const std::pair<uint32_t, int>& b) {
                         return a.first < b.first;
                       });
  for (auto it = range.first; it != range.second; ++it) {
    const ItemRecord& r = records_[static_cast<size_t>(it->second)];
    if (r.parent_hash == parent && r.path_hash != 0 && keep(r)) ids->push_back(it->second);
  }
  auto added = added_children_.find(parent);
  if (added != added_children_.end()) {
    for (int id : added->second) {
      const ItemRecord& r = records_[static_cast<size_t>(id)];
      if (r.parent_hash == parent && keep(r)) ids->push_back(id);
    }
    std::sort(ids->begin(), ids->end(), [this](int a, int b) { return OrderKey(a) < OrderKey(b); });
  }
}

bool EpkArchive::ListChildFiles(uint32_t parent, std::vector<uint32_t>* hashes) const {
  std::vector<int> ids;
  ListChildIds(parent, IsLiveFile, &ids);
  hashes->clear();
  for (int id : ids) hashes->push_back(records_[static_cast<size_t>(id)].path_hash);
  return true;
}

bool EpkArchive::ListChildDirs(uint32_t parent, std::vector<uint32_t>* hashes) const {
  std::vector<int> ids;
  ListChildIds(parent, IsLiveDirectory, &ids);
  hashes->clear();
  for (int id : ids) hashes->push_back(records_[static_cast<size_t>(id)].path_hash);
  return true;
}

bool EpkArchive::ReadItemName(uint32_t hash, std::string* name) const {
  if (hash == 0) return false;
  int id = FindItem(hash);
  if (id < 0) return false;
  if (static_cast<uint32_t>(id) >= original_records_) {
    auto it = added_names_.find(id);
    if (it == added_names_.end()) return false;
    *name = it->second;
    return true;
  }
  const ItemRecord& r = records_[static_cast<size_t>(id)];
  uint64_t at = uint64_t{r.data_offset} + r.stored_length;
  if (r.name_length == 0 || r.name_length > kMaxNameBytes || at + r.name_length > file_size_) {
    return false;
  }
  char buffer[kMaxNameBytes];
  if (whole_.data() != nullptr && at + r.name_length <= whole_.size()) {
    std::memcpy(buffer, whole_.data() + at, r.name_length);
  } else if (file_.ReadAt(at, buffer, r.name_length) != r.name_length) {
    return false;
  }
  const void* zero = std::memchr(buffer, 0, r.name_length);
  if (!zero) return false;
  name->assign(buffer, static_cast<size_t>(static_cast<const char*>(zero) - buffer));
  return true;
}

void EpkArchive::ReleaseMapped(uint64_t offset, uint64_t length) const {
  if (whole_.data() != nullptr)
    whole_.Release(static_cast<size_t>(offset), static_cast<size_t>(length));
}

bool EpkArchive::CachedDirPath(uint32_t hash, int depth, std::string* out) const {
  if (hash == 0) {
    out->clear();
    return true;
  }
  auto cached = dir_paths_.find(hash);
  if (cached != dir_paths_.end()) {
    *out = cached->second;
    return true;
  }
  int id = FindItem(hash);
  std::string name;
  std::string parent;
  if (depth > kMaxDepth || id < 0 || !ReadItemName(hash, &name) ||
      !CachedDirPath(records_[static_cast<size_t>(id)].parent_hash, depth + 1, &parent)) {
    return false;
  }
  std::string path = parent.empty() ? name : parent + "\\" + name;
  if (path.size() >= kMaxPathBytes) return false;
  *out = dir_paths_.emplace(hash, std::move(path)).first->second;
  return true;
}

bool EpkArchive::FullPath(uint32_t hash, std::string* out) const {
  if (hash == 0) {
    out->clear();
    return true;
  }
  if (mode_ == OpenMode::kRead) {
    // A read-only archive never changes: each directory's path is built
    // once, and an item's path is its parent's and its own name.
    int id = FindItem(hash);
    std::string name;
    std::string parent;
    if (id >= 0 && ReadItemName(hash, &name) &&
        CachedDirPath(records_[static_cast<size_t>(id)].parent_hash, 0, &parent)) {
      std::string path = parent.empty() ? name : parent + "\\" + name;
      if (path.size() < kMaxPathBytes) {
        *out = std::move(path);
        return true;
      }
    }
  }
  std::string path;
  if (!ReadItemName(hash, &path)) return false;
  uint32_t parent = records_[static_cast<size_t>(FindItem(hash))].parent_hash;
  std::string name;
  while (true) {
    if (path.size() >= kMaxPathBytes) {
      ReportKey("TooLongFileName", {path});
      return false;
    }
    if (parent == 0) break;
    int id = FindItem(parent);
    if (id < 0 || !ReadItemName(parent, &name)) return false;
    path = name + "\\" + path;
    parent = records_[static_cast<size_t>(id)].parent_hash;
  }
  *out = std::move(path);
  return true;
}

int EpkArchive::AppendRecord(const ItemRecord& record, std::string name) {
  int id = static_cast<int>(records_.size());
  records_.push_back(record);
  if (IsLive(record)) {
    live_by_hash_[record.path_hash] = id;
    added_children_[record.parent_hash].push_back(id);
  }
  added_names_[id] = std::move(name);
  return id;
}

void EpkArchive::ForgetLive(int id) {
  auto it = live_by_hash_.find(records_[static_cast<size_t>(id)].path_hash);
  if (it != live_by_hash_.end() && it->second == id) live_by_hash_.erase(it);
}

}  // namespace pack
