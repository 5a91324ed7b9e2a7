// Writing the rollback journal: the header, the archive's original header
// as one segment and the closing mark, then, where the writer reuses space
// it freed, segments of the item bytes it is about to overwrite.
#include "pack/epk_journal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/crc32.h"
#include "pack/epk_journal_format.h"

namespace pack {

using journal::kChunk;
using journal::kEndMagic;
using journal::kFlagItemsSaved;
using journal::kHeaderSize;
using journal::kMagicV2;
using journal::kSegmentHead;
using journal::kShadowJournalBytes;
using journal::Put32;
using journal::Put64;

std::string journal_internal::FolderOf(const std::string& path) {
  size_t slash = path.rfind(platform::kPathSeparator);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string JournalPath(const std::string& archive_path) { return archive_path + "-journal"; }

bool JournalExists(const std::string& archive_path) {
  return platform::IsRegularFile(JournalPath(archive_path));
}

bool EpkJournal::Begin(const std::string& archive_path, const EpkHeader& header,
                       uint64_t original_size, uint32_t table_crc) {
  path_ = JournalPath(archive_path);
  folder_ = journal_internal::FolderOf(archive_path);
  original_size_ = original_size;
  saved_.clear();
  journal_ =
      platform::OpenFile(path_, platform::Access::kWrite, platform::Disposition::kCreateAlways);
  if (!journal_.valid()) return false;
  uint8_t bytes[kShadowJournalBytes] = {};
  std::memcpy(bytes, kMagicV2, sizeof(kMagicV2));
  Put64(bytes + 8, original_size);
  Put32(bytes + 16, 0);
  Put32(bytes + 20, core::Crc32(bytes, 20));
  std::memcpy(head_, bytes, kHeaderSize);
  items_flagged_ = false;
  uint8_t* segment = bytes + kHeaderSize;
  Put64(segment, 0);
  Put32(segment + 8, kHeaderBytes);
  std::memcpy(segment + kSegmentHead, &header, kHeaderBytes);
  uint32_t crc = core::Crc32(segment, 12);
  Put32(segment + 12, core::Crc32Update(crc, segment + kSegmentHead, kHeaderBytes));
  uint8_t* mark = segment + kSegmentHead + kHeaderBytes;
  std::memcpy(mark, kEndMagic, sizeof(kEndMagic));
  Put32(mark + 4, table_crc);
  Put32(mark + 8, static_cast<uint32_t>(mark - bytes));
  Put32(mark + 12, core::Crc32(segment, static_cast<size_t>(mark + 12 - segment)));
  bool ok = journal_.Write(bytes, sizeof(bytes)) == static_cast<int64_t>(sizeof(bytes)) &&
            Flush() && platform::SyncDirectory(folder_);
  if (!ok) {
    journal_.Close();
    platform::RemoveFile(path_);
    journal_ = platform::File();
    return false;
  }
  Cover(0, kHeaderBytes);
  return true;
}

bool EpkJournal::NeedsSaving(uint64_t offset, uint64_t length) const {
  uint64_t end = std::min(offset + length, original_size_);
  uint64_t at = offset;
  while (at < end) {
    auto it = saved_.upper_bound(at);
    if (it == saved_.begin()) return true;
    --it;
    if (it->second <= at) return true;
    at = it->second;
  }
  return false;
}

bool EpkJournal::FlagItemsSaved() {
  // Flushed before the first item bytes are appended: a journal that may
  // hold them says so, even once it is damaged past reading them.
  Put32(head_ + 16, kFlagItemsSaved);
  Put32(head_ + 20, core::Crc32(head_, 20));
  if (journal_.WriteAt(0, head_, kHeaderSize) != static_cast<int64_t>(kHeaderSize) ||
      !journal_.Sync()) {
    return false;
  }
  items_flagged_ = true;
  return true;
}

bool EpkJournal::Save(platform::File& archive, uint64_t offset, uint64_t length) {
  if (!items_flagged_ && NeedsSaving(offset, length) && !FlagItemsSaved()) return false;
  uint64_t end = std::min(offset + length, original_size_);
  uint64_t at = offset;
  while (at < end) {
    // Skip what is saved already, then save up to the next saved range.
    auto next = saved_.upper_bound(at);
    if (next != saved_.begin()) {
      auto prev = std::prev(next);
      if (prev->second > at) {
        at = prev->second;
        continue;
      }
    }
    uint64_t stop = next == saved_.end() ? end : std::min(end, next->first);
    if (!AppendSegment(archive, at, stop - at)) return false;
    at = stop;
  }
  return true;
}

bool EpkJournal::AppendSegment(platform::File& archive, uint64_t offset, uint64_t length) {
  // Pieces of at most kChunk bytes, each a segment with its own CRC: saving
  // a large range needs no buffer of its size. Every byte of the buffer is
  // set or read before it is written out, so it starts uninitialised.
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(
      kSegmentHead + static_cast<size_t>(std::min<uint64_t>(length, kChunk)));
  for (uint64_t done = 0; done < length;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, length - done));
    Put64(buffer.get(), offset + done);
    Put32(buffer.get() + 8, static_cast<uint32_t>(n));
    if (archive.ReadAt(offset + done, buffer.get() + kSegmentHead, n) != static_cast<int64_t>(n)) {
      return false;
    }
    uint32_t crc = core::Crc32(buffer.get(), 12);
    crc = core::Crc32Update(crc, buffer.get() + kSegmentHead, n);
    Put32(buffer.get() + 12, crc);
    size_t bytes = kSegmentHead + n;
    if (journal_.Write(buffer.get(), bytes) != static_cast<int64_t>(bytes)) return false;
    done += n;
  }
  Cover(offset, offset + length);
  return true;
}

void EpkJournal::MarkUnused(uint64_t offset, uint64_t length) {
  uint64_t end = std::min(offset + length, original_size_);
  if (offset < end) Cover(offset, end);
}

void EpkJournal::Cover(uint64_t start, uint64_t end) {
  auto it = saved_.lower_bound(start);
  if (it != saved_.begin() && std::prev(it)->second >= start) {
    --it;
    start = it->first;
  }
  while (it != saved_.end() && it->first <= end) {
    end = std::max(end, it->second);
    it = saved_.erase(it);
  }
  saved_[start] = end;
}

bool EpkJournal::Flush() { return journal_.Sync(); }

bool EpkJournal::Finish() {
  if (!journal_.valid()) return true;
  journal_.Close();
  journal_ = platform::File();
  saved_.clear();
  if (!platform::RemoveFile(path_)) return false;
  platform::SyncDirectory(folder_);
  return true;
}

void EpkJournal::Abandon() {
  journal_.Close();
  journal_ = platform::File();
  saved_.clear();
}

}  // namespace pack
