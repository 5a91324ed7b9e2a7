// The archive writer's primitives: table growth, shadow-paged space,
// freeing, journaled writes, commit and rollback.
#include "pack/epk_writer.h"

#include <algorithm>
#include <cstring>

#include "core/crc32.h"
#include "platform/error.h"

namespace pack {
namespace {

// Free areas are taken lowest first: new items settle at the front of the
// file, which keeps the space behind the last item free for the next table.
uint64_t AreaOrder(const ItemRecord& r, int id) {
  return (uint64_t{r.data_offset} << 32) | static_cast<uint32_t>(id);
}

// Reads one byte of every page of the bytes to be written. They usually lie
// in the patch's file mapping: the system's copy into the archive can't
// fault a page in, and falls back to clearing what it prepared and trying
// again page by page, which costs as much as the copy itself.
void TouchPages(const uint8_t* data, size_t length) {
  constexpr size_t kPage = 4096;
  volatile uint8_t sink = 0;
  for (size_t at = 0; at < length; at += kPage) sink = sink + data[at];
  if (length > 0) sink = sink + data[length - 1];
}

}  // namespace

EpkWriter::EpkWriter(EpkArchive* archive)
    : archive_(archive), header_(archive->header_), records_(archive->records_) {
  original_header_ = header_;
  original_size_ = archive->file_size();
  append_at_ = header_.file_end;
  MergeFreeAreas();
  for (int id = 0; id < static_cast<int>(records_.size()); ++id) {
    const ItemRecord& r = records_[static_cast<size_t>(id)];
    if (!IsFree(r) || r.stored_length == 0) continue;
    free_.Insert(AreaOrder(r, id), id, r.stored_length);
    free_at_start_.emplace_back(r.data_offset, r.stored_length);
  }
}

void EpkWriter::MergeFreeAreas() {
  // Free areas that touch become one (the first record takes the others'
  // length; theirs drop out of the table at the commit), so that freed
  // items side by side can take a larger item.
  std::vector<int> ids;
  for (int id = 0; id < static_cast<int>(records_.size()); ++id) {
    if (IsFree(records_[static_cast<size_t>(id)]) &&
        records_[static_cast<size_t>(id)].stored_length > 0) {
      ids.push_back(id);
    }
  }
  std::sort(ids.begin(), ids.end(), [this](int a, int b) {
    return records_[static_cast<size_t>(a)].data_offset <
           records_[static_cast<size_t>(b)].data_offset;
  });
  ItemRecord* run = nullptr;
  for (int id : ids) {
    ItemRecord& r = records_[static_cast<size_t>(id)];
    if (run && uint64_t{run->data_offset} + run->stored_length == r.data_offset &&
        uint64_t{run->stored_length} + r.stored_length <= UINT32_MAX) {
      run->stored_length += r.stored_length;
      r.stored_length = 0;
      continue;
    }
    run = &r;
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
  if (append_at_ + TableBytes() + kStepBytes > kMaxArchiveBytes) return false;
  header_.capacity += kTableStep;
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
  bool past_limit = append_at_ + length + TableBytes() > kMaxArchiveBytes;
  if (id < 0 && (reuse_freed_ || past_limit)) {
    // Rather than fail at 2 GiB or on a full disk, reuse space that this
    // writer freed: the journal then saves the old bytes before they are
    // overwritten.
    id = freed_now_.TakeFirstFit(length);
  }
  if (id >= 0) {
    ItemRecord& r = records_[static_cast<size_t>(id)];
    uint32_t offset = r.data_offset;
    r.data_offset += length;
    r.stored_length -= length;
    return offset;
  }
  if (past_limit) return -1;
  uint64_t offset = append_at_;
  append_at_ += length;
  return static_cast<int64_t>(offset);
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
    freed_now_.Insert(AreaOrder(r, at), at, r.stored_length);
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
  const std::vector<uint8_t>& table = archive_->original_table_;
  uint32_t table_crc = core::Crc32(table.data(), table.size());
  if (!journal_.Begin(archive_->path(), original_header_, original_size_, table_crc)) {
    return SystemCallFailed();
  }
  // Space free at the start and bytes past the old end hold nothing that
  // the old version reads.
  for (const auto& [offset, length] : free_at_start_) journal_.MarkUnused(offset, length);
  if (original_size_ > original_header_.file_end) {
    journal_.MarkUnused(original_header_.file_end, original_size_ - original_header_.file_end);
  }
  return true;
}

bool EpkWriter::WriteNow(uint64_t offset, const void* data, uint64_t length) {
  platform::File& file = archive_->file();
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, 1u << 20));
    TouchPages(p, n);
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

bool EpkWriter::Commit() {
  if (done_) return !failed_;
  if (!dirty_ && !journal_.active()) {
    done_ = true;
    // Bytes past the file end, left when a commit was cut short, are cut
    // off: nothing reads them.
    return CutToFileEnd();
  }
  // The table and everything it names are on the disk before the header
  // that points to them; the header write is the commit point.
  bool ok = !failed_ && EnsureJournal() && PlaceTable() && WriteTable() && SyncArchive() &&
            WriteHeader() && SyncArchive() && CutToFileEnd();
  if (!ok) {
    failed_ = true;
    return false;
  }
  done_ = true;
  // The areas freed by this writer are free on the disk now.
  for (int id : freed_) {
    const ItemRecord& r = records_[static_cast<size_t>(id)];
    free_.Insert(AreaOrder(r, id), id, r.stored_length);
  }
  freed_.clear();
  freed_now_.Clear();
  // The new state is on the disk: the journal has served. Should its
  // removal fail, recovery finds the new header and keeps it.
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
  RecoverResult result = RecoverArchive(path);
  return result == RecoverResult::kRecovered || result == RecoverResult::kDiscarded;
}

}  // namespace pack
