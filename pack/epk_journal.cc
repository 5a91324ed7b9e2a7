// The rollback journal: a header naming the archive's original size, then
// segments of original bytes, each carrying its position and a CRC-32 so
// that a segment torn by a crash is recognised and ignored (the archive is
// only written after the segments that protect it are flushed).
#include "pack/epk_journal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/crc32.h"

namespace pack {
namespace {

constexpr char kMagic[8] = {'E', 'P', 'K', 'J', 'R', 'N', 'L', '1'};
constexpr size_t kHeaderSize = 24;   // magic, original size, reserved, crc
constexpr size_t kSegmentHead = 16;  // offset, length, crc
constexpr size_t kChunk = 1 << 20;

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint64_t Get64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind(platform::kPathSeparator);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

struct Segment {
  uint64_t offset;
  uint32_t length;
  uint64_t data_at;  // position of the bytes in the journal
};

// Reads the valid segments of a journal whose header said `original_size`.
std::vector<Segment> ReadSegments(platform::File& journal, uint64_t journal_size,
                                  uint64_t original_size) {
  std::vector<Segment> segments;
  auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
  uint64_t at = kHeaderSize;
  while (at + kSegmentHead <= journal_size) {
    uint8_t head[kSegmentHead];
    if (journal.ReadAt(at, head, kSegmentHead) != static_cast<int64_t>(kSegmentHead)) break;
    Segment s{Get64(head), Get32(head + 8), at + kSegmentHead};
    uint32_t want = Get32(head + 12);
    if (s.length == 0 || s.offset + s.length > original_size ||
        s.data_at + s.length > journal_size) {
      break;
    }
    uint32_t crc = core::Crc32(head, 12);
    uint64_t done = 0;
    bool ok = true;
    while (done < s.length) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, s.length - done));
      if (journal.ReadAt(s.data_at + done, chunk.get(), n) != static_cast<int64_t>(n)) {
        ok = false;
        break;
      }
      crc = core::Crc32Update(crc, chunk.get(), n);
      done += n;
    }
    if (!ok || crc != want) break;
    segments.push_back(s);
    at = s.data_at + s.length;
  }
  return segments;
}

bool CopyBack(platform::File& journal, platform::File& archive, const Segment& s, uint8_t* chunk) {
  uint64_t done = 0;
  while (done < s.length) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, s.length - done));
    if (journal.ReadAt(s.data_at + done, chunk, n) != static_cast<int64_t>(n)) {
      return false;
    }
    if (archive.WriteAt(s.offset + done, chunk, n) != static_cast<int64_t>(n)) {
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

std::string JournalPath(const std::string& archive_path) { return archive_path + "-journal"; }

bool JournalExists(const std::string& archive_path) {
  return platform::IsRegularFile(JournalPath(archive_path));
}

RecoverResult RecoverArchive(const std::string& archive_path) {
  std::string path = JournalPath(archive_path);
  if (!platform::IsRegularFile(path)) return RecoverResult::kNoJournal;
  platform::File journal =
      platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
  if (!journal.valid()) return RecoverResult::kFailed;
  int64_t journal_size = journal.Size();
  uint8_t head[kHeaderSize];
  bool header_ok = journal_size >= static_cast<int64_t>(kHeaderSize) &&
                   journal.ReadAt(0, head, kHeaderSize) == static_cast<int64_t>(kHeaderSize) &&
                   std::memcmp(head, kMagic, sizeof(kMagic)) == 0 &&
                   Get32(head + 20) == core::Crc32(head, 20);
  if (!header_ok) {
    // Torn before it was flushed: the archive was never touched.
    journal.Close();
    return platform::RemoveFile(path) ? RecoverResult::kDiscarded : RecoverResult::kFailed;
  }
  uint64_t original_size = Get64(head + 8);
  std::vector<Segment> segments =
      ReadSegments(journal, static_cast<uint64_t>(journal_size), original_size);
  platform::File archive = platform::OpenFile(archive_path, platform::Access::kReadWrite,
                                              platform::Disposition::kOpenExisting);
  if (!archive.valid()) return RecoverResult::kFailed;
  // Later segments may hold bytes already changed once; the earliest saving
  // of a byte is its original, so it is written back last.
  auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (!CopyBack(journal, archive, *it, chunk.get())) return RecoverResult::kFailed;
  }
  if (!archive.Truncate(original_size) || !archive.Sync() || !archive.Close()) {
    return RecoverResult::kFailed;
  }
  journal.Close();
  if (!platform::RemoveFile(path)) return RecoverResult::kFailed;
  platform::SyncDirectory(FolderOf(archive_path));
  return RecoverResult::kRecovered;
}

bool EpkJournal::Begin(const std::string& archive_path, platform::File& archive,
                       uint64_t original_size, uint32_t header_bytes, uint64_t table_offset) {
  path_ = JournalPath(archive_path);
  folder_ = FolderOf(archive_path);
  original_size_ = original_size;
  saved_.clear();
  journal_ =
      platform::OpenFile(path_, platform::Access::kWrite, platform::Disposition::kCreateAlways);
  if (!journal_.valid()) return false;
  uint8_t head[kHeaderSize] = {};
  std::memcpy(head, kMagic, sizeof(kMagic));
  Put64(head + 8, original_size);
  Put32(head + 20, core::Crc32(head, 20));
  bool ok = journal_.Write(head, kHeaderSize) == static_cast<int64_t>(kHeaderSize) &&
            Save(archive, 0, header_bytes) &&
            (table_offset >= original_size ||
             Save(archive, table_offset, original_size - table_offset)) &&
            Flush() && platform::SyncDirectory(folder_);
  if (!ok) {
    journal_.Close();
    platform::RemoveFile(path_);
    journal_ = platform::File();
  }
  return ok;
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

bool EpkJournal::Save(platform::File& archive, uint64_t offset, uint64_t length) {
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
