// Checking the areas of an archive's records against the item region and
// against each other.
#include "pack/epk_areas.h"

#include <algorithm>
#include <cstdio>

namespace pack {
namespace {

struct Area {
  uint64_t start;
  uint64_t end;
  int id;
};

std::string Describe(const ItemRecord* records, int id) {
  const ItemRecord& r = records[id];
  char hash[16];
  std::snprintf(hash, sizeof(hash), "%08x", r.path_hash);
  return std::string(IsFree(r) ? "free record " : "record ") + std::to_string(id) + " (" + hash +
         ", bytes " + std::to_string(r.data_offset) + " to " +
         std::to_string(uint64_t{r.data_offset} + r.stored_length + r.name_length) + ")";
}

// The areas of `count` records against [64, limit) and each other.
bool CheckRecordAreas(const ItemRecord* records, int count, uint64_t limit,
                      std::vector<std::string>* faults, size_t max_faults) {
  size_t found = 0;
  auto add = [&](const std::string& text) {
    if (found++ < max_faults) faults->push_back(text);
  };
  std::vector<Area> areas;
  for (int id = 0; id < count; ++id) {
    const ItemRecord& r = records[id];
    if (!IsLive(r) && !IsFree(r)) continue;
    // A free record's name length is 0: its stored length covers it all.
    uint64_t start = r.data_offset;
    uint64_t end = start + r.stored_length + r.name_length;
    if (end == start) continue;
    if (start < kHeaderBytes || end > limit) {
      add(Describe(records, id) + ": area outside the item region (64 to " + std::to_string(limit) +
          ")");
      continue;
    }
    areas.push_back({start, end, id});
  }
  std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) {
    return a.start != b.start ? a.start < b.start : a.id < b.id;
  });
  // Each area is compared with the one reaching furthest before it, so an
  // area inside a long one is found too.
  size_t reach = 0;
  for (size_t i = 1; i < areas.size(); ++i) {
    if (areas[i].start < areas[reach].end) {
      add(Describe(records, areas[reach].id) + " and " + Describe(records, areas[i].id) +
          ": areas overlap");
    }
    if (areas[i].end > areas[reach].end) reach = i;
  }
  return found == 0;
}

}  // namespace

bool CheckAreas(const EpkArchive& archive, std::vector<std::string>* faults, size_t max_faults) {
  if (archive.record_ids() == 0) return true;
  return CheckRecordAreas(&archive.record(0), archive.record_ids(), archive.header().table_offset,
                          faults, max_faults);
}

bool LayoutChecksOut(const ArchiveReader& read, uint64_t file_size) {
  EpkHeader h{};
  if (file_size < kHeaderBytes || !read(0, &h, kHeaderBytes) || h.magic != kEpkMagic) return false;
  uint64_t table_bytes = uint64_t{h.capacity} * kRecordBytes;
  if (h.table_offset < kHeaderBytes || h.table_offset + table_bytes > file_size ||
      h.record_count > h.capacity) {
    return false;
  }
  std::vector<ItemRecord> records(h.record_count);
  if (!records.empty() && !read(h.table_offset, records.data(), records.size() * kRecordBytes)) {
    return false;
  }
  bool sorted = std::is_sorted(
      records.begin(), records.end(),
      [](const ItemRecord& a, const ItemRecord& b) { return a.path_hash < b.path_hash; });
  std::vector<std::string> faults;
  return sorted &&
         (records.empty() || CheckRecordAreas(records.data(), static_cast<int>(records.size()),
                                              h.table_offset, &faults, 1));
}

}  // namespace pack
