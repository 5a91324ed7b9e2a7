// The archive writer's commit side: where the new table goes, the free area
// the old table leaves, the table's bytes, and the header write.
#include <algorithm>
#include <cstring>

#include "pack/epk_writer.h"

namespace pack {
namespace {

// A free record that claims nothing serves no one: the table drops it.
bool Dropped(const ItemRecord& r) { return IsFree(r) && r.stored_length == 0; }

uint64_t AreaEnd(const ItemRecord& r) {
  return uint64_t{r.data_offset} + r.stored_length + r.name_length;
}

}  // namespace

bool EpkWriter::PlaceTable() {
  const uint64_t old_table = original_header_.table_offset;
  const uint64_t old_end = original_header_.file_end;
  // The end of the last area that is live before or after the change:
  // overall, and of those below the old table.
  uint64_t last_end = kHeaderBytes;
  uint64_t below_end = kHeaderBytes;
  auto claim = [&](const ItemRecord& r) {
    uint64_t end = AreaEnd(r);
    if (end == r.data_offset) return;
    last_end = std::max(last_end, end);
    if (r.data_offset < old_table) below_end = std::max(below_end, end);
  };
  for (const ItemRecord& r : records_) {
    if (IsLive(r)) claim(r);
  }
  for (int id : freed_) claim(records_[static_cast<size_t>(id)]);
  // Free records behind the last item give their space to the table or to
  // the one free area made below.
  auto release_from = [&](uint64_t start, uint64_t end) {
    for (ItemRecord& r : records_) {
      if (IsFree(r) && r.data_offset >= start && r.data_offset < end) r.stored_length = 0;
    }
  };
  if (last_end + TableBytes() <= old_table) {
    // The new table fits between the last item and the old table: the file
    // is cut behind it after the commit.
    release_from(last_end, UINT64_MAX);
    header_.table_offset = static_cast<uint32_t>(last_end);
    journal_.MarkUnused(last_end, old_table - last_end);
  } else {
    // The new table goes to the new end; the old table's area and the free
    // space before it become one free area.
    release_from(below_end, old_table);
    if (!GrowTable()) {
      failed_ = true;
      return false;
    }
    ItemRecord tail{};
    tail.flags = kFlagUsed | kFlagFree;
    tail.data_offset = static_cast<uint32_t>(below_end);
    tail.stored_length = static_cast<uint32_t>(old_end - below_end);
    InsertSlot(tail, "");
    header_.table_offset = static_cast<uint32_t>(append_at_);
  }
  header_.record_count = static_cast<uint32_t>(std::count_if(
      records_.begin(), records_.end(), [](const ItemRecord& r) { return !Dropped(r); }));
  header_.file_end = static_cast<uint32_t>(header_.table_offset + TableBytes());
  return true;
}

std::vector<uint8_t> EpkWriter::BuildTable() const {
  // The records as read keep their order; the added ones, in table order,
  // are merged in after every record of equal hash.
  std::vector<int> added;
  for (int id = static_cast<int>(archive_->original_records_); id < archive_->record_ids(); ++id) {
    added.push_back(id);
  }
  std::sort(added.begin(), added.end(),
            [this](int a, int b) { return archive_->OrderKey(a) < archive_->OrderKey(b); });
  std::vector<uint8_t> table(static_cast<size_t>(TableBytes()), 0);
  size_t out = 0;
  size_t next_added = 0;
  auto put = [&](int id) {
    const ItemRecord& r = records_[static_cast<size_t>(id)];
    if (Dropped(r)) return;
    if (out < header_.capacity) std::memcpy(table.data() + out * kRecordBytes, &r, kRecordBytes);
    ++out;
  };
  for (uint32_t id = 0; id < archive_->original_records_; ++id) {
    uint32_t hash = records_[id].path_hash;
    while (next_added < added.size() &&
           records_[static_cast<size_t>(added[next_added])].path_hash < hash) {
      put(added[next_added++]);
    }
    put(static_cast<int>(id));
  }
  while (next_added < added.size()) put(added[next_added++]);
  return table;
}

bool EpkWriter::WriteTable() {
  std::vector<uint8_t> table = BuildTable();
  return WriteBytes(header_.table_offset, table.data(), table.size());
}

bool EpkWriter::WriteHeader() { return WriteBytes(0, &header_, kHeaderBytes); }

bool EpkWriter::SyncArchive() { return archive_->file().Sync() || SystemCallFailed(); }

bool EpkWriter::CutToFileEnd() {
  if (archive_->file_size_ <= header_.file_end) return true;
  if (!archive_->file().Truncate(header_.file_end) || !archive_->file().Sync()) {
    return SystemCallFailed();
  }
  archive_->file_size_ = header_.file_end;
  return true;
}

}  // namespace pack
