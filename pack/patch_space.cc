// Simulating a patch's placement of new items in each archive it changes,
// to know the disk space it needs before anything is written.
#include "pack/patch_space.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/file_helpers.h"
#include "pack/epk_path.h"
#include "platform/file.h"

namespace pack {
namespace {

constexpr uint64_t kBlock = 4096;
uint64_t Blocks(uint64_t bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; }

// One installed archive as the writer would find it, read quietly.
struct Installed {
  EpkHeader header{};
  uint64_t file_size = 0;
  std::vector<ItemRecord> records;
  std::unordered_map<uint32_t, size_t> live;  // hash -> newest live record
  bool Read(const std::string& path) {
    platform::File file =
        platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
    int64_t size = file.valid() ? file.Size() : -1;
    if (size < int64_t{kHeaderBytes} || file.ReadAt(0, &header, kHeaderBytes) != kHeaderBytes ||
        header.magic != kEpkMagic || header.record_count > header.capacity ||
        uint64_t{header.table_offset} + uint64_t{header.capacity} * kRecordBytes >
            static_cast<uint64_t>(size)) {
      return false;
    }
    file_size = static_cast<uint64_t>(size);
    records.resize(header.record_count);
    size_t bytes = records.size() * kRecordBytes;
    if (bytes > 0 &&
        file.ReadAt(header.table_offset, records.data(), bytes) != static_cast<int64_t>(bytes)) {
      return false;
    }
    for (size_t i = 0; i < records.size(); ++i) {
      if (IsLive(records[i])) live[records[i].path_hash] = i;
    }
    return true;
  }
};

// Areas by offset, taken lowest first as the writer takes them.
class Areas {
 public:
  // Adds an area, merged with the areas it touches (as the writer merges
  // the free areas it finds).
  void Add(uint64_t offset, uint64_t length) {
    if (length == 0) return;
    auto next = areas_.lower_bound(offset);
    if (next != areas_.end() && next->first == offset + length) {
      length += next->second;
      next = areas_.erase(next);
    }
    if (next != areas_.begin()) {
      auto prev = std::prev(next);
      if (prev->first + prev->second == offset) {
        prev->second += length;
        return;
      }
    }
    areas_[offset] = length;
  }
  // The offset of `length` bytes cut off the front of the lowest area that
  // holds them, or -1.
  int64_t Take(uint64_t length) {
    for (auto it = areas_.begin(); it != areas_.end(); ++it) {
      if (it->second < length) continue;
      uint64_t offset = it->first, rest = it->second - length;
      areas_.erase(it);
      Add(offset + length, rest);
      return static_cast<int64_t>(offset);
    }
    return -1;
  }

 private:
  std::map<uint64_t, uint64_t> areas_;
};

struct Need {
  uint64_t growth = 0;
  uint64_t journal = kBlock;
};

// One archive's items placed as the writer places them: the bytes the file
// grows by at its peak and the journal's size.
class ArchiveSimulation {
 public:
  ArchiveSimulation(const Installed& archive, bool reuse) : a_(archive), reuse_(reuse) {
    append_at_ = a_.header.file_end;
    records_ = a_.header.record_count;
    capacity_ = a_.header.capacity;
    for (const ItemRecord& r : a_.records) {
      if (IsFree(r)) free_.Add(r.data_offset, r.stored_length);
      if (IsLive(r)) last_end_ = std::max(last_end_, End(r));
    }
  }
  // A file item of the patch with its path hash and parent.
  void File(uint32_t hash, uint32_t parent, const ItemRecord& source) {
    auto it = a_.live.find(hash);
    if (it != a_.live.end()) {
      const ItemRecord& r = a_.records[it->second];
      if (Same(r, parent, source)) return;
      if (freed_.insert(hash).second) freed_now_.Add(r.data_offset, End(r) - r.data_offset);
    }
    Place(uint64_t{source.stored_length} + source.name_length);
  }
  // A directory that the patch makes (its name of `name_bytes`).
  void Directory(uint32_t hash, size_t name_bytes) {
    if (a_.live.count(hash) || !made_.insert(hash).second) return;
    Place(name_bytes + 1);
  }
  Need Result() {
    ++records_;  // the free area the old table leaves
    while (records_ + 1 >= capacity_) capacity_ += kTableStep;
    uint64_t table = uint64_t{capacity_} * kRecordBytes;
    Need need;
    need.journal = Blocks(kHeaderBytes * 2 + saved_) + kBlock;
    bool in_tail = append_at_ == a_.header.file_end && last_end_ + table <= a_.header.table_offset;
    uint64_t peak = in_tail ? 0 : append_at_ + table;
    need.growth = peak > a_.file_size ? Blocks(peak - a_.file_size) : 0;
    return need;
  }

 private:
  static uint64_t End(const ItemRecord& r) {
    return uint64_t{r.data_offset} + r.stored_length + r.name_length;
  }
  static bool Same(const ItemRecord& r, uint32_t parent, const ItemRecord& s) {
    return r.parent_hash == parent && r.flags == s.flags && r.method == s.method &&
           r.name_length == s.name_length && r.stored_length == s.stored_length &&
           r.unpacked_length == s.unpacked_length && r.word24 == s.word24 && r.word28 == s.word28 &&
           std::memcmp(r.digest, s.digest, sizeof(r.digest)) == 0;
  }
  void Place(uint64_t length) {
    ++records_;
    while (records_ + 1 >= capacity_) capacity_ += kTableStep;
    int64_t at = free_.Take(length);
    if (at < 0 && reuse_) {
      at = freed_now_.Take(length);
      if (at >= 0) saved_ += length + 16;
    }
    if (at < 0) {
      at = static_cast<int64_t>(append_at_);
      append_at_ += length;
    }
    last_end_ = std::max(last_end_, static_cast<uint64_t>(at) + length);
  }

  const Installed& a_;
  bool reuse_;
  Areas free_, freed_now_;
  std::set<uint32_t> freed_, made_;
  uint64_t append_at_ = 0, last_end_ = kHeaderBytes, saved_ = 0;
  uint64_t records_ = 0, capacity_ = 0;
};

// The hash of every directory along `inner` (not its last component), each
// with its name's length, from the top down; the last one's hash.
template <typename Visit>
uint32_t ParentDirs(std::string_view inner, Visit visit) {
  std::string path;
  uint32_t parent = 0;
  size_t start = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\') continue;
    if (i > start) {
      if (!path.empty()) path += '\\';
      path.append(inner.substr(start, i - start));
      parent = PathHash(path);
      visit(parent, i - start);
    }
    start = i + 1;
  }
  return parent;
}

struct Walk {
  std::map<std::string, Installed> archives;
  std::map<std::string, ArchiveSimulation> copy, reuse;
  uint64_t loose = 0, loose_peak = 0;
};

}  // namespace

PatchSpace EstimatePatchSpace(const EpkArchive& patch, const std::string& install_dir) {
  Walk w;
  auto disk = [&](const std::string& item_path) {
    std::string native = platform::ToNativePath(item_path);
    return install_dir.empty() || install_dir == "." ? native
                                                     : platform::JoinPath(install_dir, native);
  };
  for (int id = 0; id < patch.record_ids(); ++id) {
    const ItemRecord& r = patch.record(id);
    if (!IsLiveFile(r)) continue;
    std::string path, archive, inner;
    if (!patch.FullPath(r.path_hash, &path) || !IsSafeItemPath(path)) continue;
    if (!SplitArchivePath(path, &archive, &inner)) {
      int64_t old = platform::IsRegularFile(disk(path)) ? core::FileSize(disk(path)) : 0;
      uint64_t now = Blocks(r.unpacked_length), before = Blocks(static_cast<uint64_t>(old));
      if (now > before) w.loose += now - before;
      w.loose_peak = std::max(w.loose_peak, std::min(now, before));
      continue;
    }
    auto found = w.archives.find(archive);
    if (found == w.archives.end()) {
      Installed installed;
      if (!platform::IsRegularFile(disk(archive)) || !installed.Read(disk(archive))) {
        installed.header.magic = 0;
      }
      found = w.archives.emplace(archive, std::move(installed)).first;
      if (found->second.header.magic == kEpkMagic) {
        w.copy.emplace(archive, ArchiveSimulation(found->second, false));
        w.reuse.emplace(archive, ArchiveSimulation(found->second, true));
      }
    }
    if (found->second.header.magic != kEpkMagic) continue;
    for (auto* sims : {&w.copy, &w.reuse}) {
      ArchiveSimulation& sim = sims->at(archive);
      uint32_t parent = ParentDirs(inner, [&](uint32_t hash, size_t n) { sim.Directory(hash, n); });
      sim.File(PathHash(inner), parent, r);
    }
  }
  PatchSpace space;
  for (auto* sims : {&w.copy, &w.reuse}) {
    uint64_t growth = 0, journal = kBlock;
    for (auto& [name, sim] : *sims) {
      Need need = sim.Result();
      growth += need.growth;
      journal = std::max(journal, need.journal);
    }
    uint64_t total = growth + journal + w.loose + w.loose_peak;
    (sims == &w.copy ? space.copy_on_write_bytes : space.reuse_bytes) = total;
  }
  space.reuse_bytes = std::min(space.reuse_bytes, space.copy_on_write_bytes);
  return space;
}

bool EnsurePatchSpace(const EpkArchive& patch, const std::string& install_dir,
                      ApplyContext& context) {
  PatchSpace need = EstimatePatchSpace(patch, install_dir);
  // The box counts in 32 bits: a need past 4 GiB is shown as the most it
  // can name, and a disk with that much free is left to the writes.
  uint32_t shown = static_cast<uint32_t>(std::min<uint64_t>(need.reuse_bytes, UINT32_MAX));
  for (;;) {
    uint64_t free_bytes = core::FreeDiskSpace();
    context.reuse_freed = free_bytes < need.copy_on_write_bytes;
    if (free_bytes >= need.reuse_bytes || free_bytes >= shown) return true;
    if (!core::EnsureDiskSpace(shown)) return false;
  }
}

}  // namespace pack
