// The archive writer's primitives: the table, copy-on-write space, freeing,
// journaled writes, commit and rollback.
#include "pack/epk_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"

namespace pack {

EpkWriter::EpkWriter(EpkArchive* archive)
    : archive_(archive), header_(archive->header_), records_(archive->records_) {
  original_size_ = archive->file_size();
  original_table_offset_ = header_.table_offset;
  original_capacity_ = header_.capacity;
  for (int id = 0; id < static_cast<int>(records_.size()); ++id) {
    const ItemRecord& r = records_[static_cast<size_t>(id)];
    if (!IsFree(r)) continue;
    free_.Insert(archive->OrderKey(id), id, r.stored_length);
    if (r.stored_length > 0) free_at_start_.emplace_back(r.data_offset, r.stored_length);
  }
}

EpkWriter::~EpkWriter() {
  if (!done_ && (dirty_ || journal_.active())) Rollback();
}

bool EpkWriter::CanWrite(const EpkArchive& archive) {
  const EpkHeader& h = archive.header();
  return archive.is_open() && archive.mode() == OpenMode::kWrite &&
         uint64_t{h.table_offset} + uint64_t{h.capacity} * kRecordBytes == h.file_end;
}

bool EpkWriter::GrowTable() {
  if (uint64_t{header_.record_count} + 1 < header_.capacity) return true;
  constexpr uint32_t kStepBytes = kTableStep * kRecordBytes;
  if (uint64_t{header_.file_end} + kStepBytes > kMaxArchiveBytes) return false;
  header_.capacity += kTableStep;
  header_.file_end += kStepBytes;
  dirty_ = true;
  return true;
}

int EpkWriter::InsertSlot(const ItemRecord& record, std::string name) {
  if (uint64_t{header_.record_count} + 1 >= header_.capacity) return -1;
  int id = archive_->AppendRecord(record, std::move(name));
  ++header_.record_count;
  if (IsLive(record)) ++header_.live_count;
  dirty_ = true;
  return id;
}

int64_t EpkWriter::AllocSpace(uint32_t length) {
  dirty_ = true;
  int id = free_.TakeFirstFit(length);
  if (id < 0 && uint64_t{header_.file_end} + length > kMaxArchiveBytes) {
    // Rather than fail at 2 GiB, reuse space that this writer freed: the
    // journal then saves the old bytes before they are overwritten.
    id = freed_now_.TakeFirstFit(length);
  }
  if (id >= 0) {
    ItemRecord& r = records_[static_cast<size_t>(id)];
    uint32_t offset = r.data_offset;
    r.data_offset += length;
    r.stored_length -= length;
    return offset;
  }
  uint64_t table_bytes = uint64_t{header_.capacity} * kRecordBytes;
  uint64_t start = header_.file_end - table_bytes;
  if (uint64_t{header_.file_end} + length > kMaxArchiveBytes) return -1;
  header_.file_end += length;
  header_.table_offset = static_cast<uint32_t>(header_.file_end - table_bytes);
  return static_cast<int64_t>(start);
}

bool EpkWriter::FreeItem(int id) {
  // Depth first in table order, without recursion: a deep or damaged tree
  // can't exhaust the stack, and a record is freed once at most.
  std::vector<int> stack{id};
  std::vector<int> children;
  while (!stack.empty()) {
    int at = stack.back();
    stack.pop_back();
    ItemRecord& r = records_[static_cast<size_t>(at)];
    if (!IsLive(r)) continue;
    archive_->ForgetLive(at);
    r.flags |= kFlagFree;
    r.stored_length = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{r.stored_length} + r.name_length, UINT32_MAX));
    r.name_length = 0;
    r.parent_hash = 0;
    if (header_.live_count > 0) --header_.live_count;
    freed_.push_back(at);
    freed_now_.Insert(archive_->OrderKey(at), at, r.stored_length);
    dirty_ = true;
    if (r.flags & kFlagDirectory) {
      archive_->ListChildIds(r.path_hash, IsLive, &children);
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }
  return true;
}

bool EpkWriter::SystemCallFailed() {
  system_code_ = platform::LastError();
  failed_ = true;
  return false;
}

bool EpkWriter::EnsureJournal() {
  if (journal_.active()) return true;
  if (!journal_.Begin(archive_->path(), archive_->file(), original_size_, kHeaderBytes,
                      original_table_offset_)) {
    return SystemCallFailed();
  }
  for (const auto& [offset, length] : free_at_start_) journal_.MarkUnused(offset, length);
  return true;
}

bool EpkWriter::WriteNow(uint64_t offset, const void* data, uint64_t length) {
  platform::File& file = archive_->file();
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, 1u << 30));
    if (offset + n > kMaxArchiveBytes) {
      failed_ = true;
      return false;
    }
    if (file.WriteAt(offset, p, n) != static_cast<int64_t>(n)) return SystemCallFailed();
    offset += n;
    p += n;
    length -= n;
    archive_->file_size_ = std::max(archive_->file_size_, offset);
  }
  return true;
}

bool EpkWriter::WriteBytes(uint64_t offset, const void* data, uint64_t length) {
  if (length == 0) return true;
  if (failed_ || !EnsureJournal()) return false;
  dirty_ = true;
  // Space free at the start, the header and the table need no saving; other
  // original bytes (an area this writer freed, reused at the 2 GiB limit)
  // are saved and flushed before the write lands.
  if (journal_.NeedsSaving(offset, length) &&
      (!journal_.Save(archive_->file(), offset, length) || !journal_.Flush())) {
    return SystemCallFailed();
  }
  return WriteNow(offset, data, length);
}

bool EpkWriter::WriteHeader() { return WriteBytes(0, &header_, kHeaderBytes); }

std::vector<uint8_t> EpkWriter::BuildTable() const {
  // The records as read keep their order; the added ones, in table order,
  // are merged in after every record of equal hash.
  std::vector<int> added;
  for (int id = static_cast<int>(archive_->original_records_); id < archive_->record_ids(); ++id) {
    added.push_back(id);
  }
  std::sort(added.begin(), added.end(),
            [this](int a, int b) { return archive_->OrderKey(a) < archive_->OrderKey(b); });
  std::vector<uint8_t> table(static_cast<size_t>(uint64_t{header_.capacity} * kRecordBytes), 0);
  size_t out = 0;
  size_t next_added = 0;
  auto put = [&](int id) {
    if (out < header_.capacity) {
      std::memcpy(table.data() + out * kRecordBytes, &records_[static_cast<size_t>(id)],
                  kRecordBytes);
    }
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
  const std::vector<uint8_t>& before = archive_->original_table_;
  if (header_.table_offset != original_table_offset_ || header_.capacity != original_capacity_ ||
      before.size() != table.size()) {
    return WriteBytes(header_.table_offset, table.data(), table.size());
  }
  // The table stayed where it was: write the span of records that changed.
  size_t first = 0, last = header_.capacity;
  while (first < last && std::memcmp(table.data() + first * kRecordBytes,
                                     before.data() + first * kRecordBytes, kRecordBytes) == 0) {
    ++first;
  }
  while (last > first &&
         std::memcmp(table.data() + (last - 1) * kRecordBytes,
                     before.data() + (last - 1) * kRecordBytes, kRecordBytes) == 0) {
    --last;
  }
  if (first == last) return true;
  return WriteBytes(uint64_t{header_.table_offset} + first * kRecordBytes,
                    table.data() + first * kRecordBytes, (last - first) * kRecordBytes);
}

bool EpkWriter::Commit() {
  if (done_) return !failed_;
  if (!dirty_ && !journal_.active()) {
    done_ = true;
    return true;
  }
  bool ok = !failed_ && EnsureJournal() && WriteTable() && WriteHeader();
  if (ok && !archive_->file().Sync()) ok = SystemCallFailed();
  if (!ok) {
    failed_ = true;
    return false;
  }
  done_ = true;
  // The areas freed by this writer are free on the disk now.
  for (int id : freed_) {
    free_.Insert(archive_->OrderKey(id), id, records_[static_cast<size_t>(id)].stored_length);
  }
  freed_.clear();
  freed_now_.Clear();
  // The new state is on the disk: removing the journal commits it. Should
  // the removal itself fail, the next opening rolls the archive back and the
  // patch is applied again, which ends in the same state.
  if (journal_.Finish()) return true;
  system_code_ = platform::LastError();
  return false;
}

bool EpkWriter::Rollback() {
  done_ = true;
  freed_.clear();
  freed_now_.Clear();
  bool had_journal = journal_.active();
  journal_.Abandon();
  std::string path = archive_->path();
  archive_->CloseArchive();
  if (!had_journal) return true;
  return RecoverArchive(path) == RecoverResult::kRecovered;
}

}  // namespace pack
