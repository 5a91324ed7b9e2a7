// Recovering an archive from the journal beside it: the journal is read and
// checked as a whole before anything is written, and applied only when the
// archive it restores reads consistently.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/crc32.h"
#include "pack/epk_areas.h"
#include "pack/epk_journal.h"
#include "pack/epk_journal_format.h"

namespace pack {
namespace {

using journal::Get32;
using journal::Get64;
using journal::kChunk;
using journal::kEndSize;
using journal::kHeaderSize;
using journal::kSegmentHead;

struct Segment {
  uint64_t offset;
  uint32_t length;
  uint64_t data_at;  // position of the bytes in the journal
};

struct Parsed {
  int version = 0;  // 0 when the header doesn't check out
  uint64_t original_size = 0;
  // True when the journal is whole: its header, the saved archive header
  // and the closing mark check out, and no segment after them is damaged
  // (only the last one may be torn by a crash while it was appended).
  bool complete = false;
  // The journal may hold item bytes that nothing else can restore.
  bool may_hold_items = true;
  uint32_t table_crc = 0;
  EpkHeader saved_header{};
  std::vector<Segment> segments;
};

bool AllZero(platform::File& file, uint64_t from, uint64_t to) {
  uint8_t buffer[4096];
  while (from < to) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof(buffer), to - from));
    if (file.ReadAt(from, buffer, n) != static_cast<int64_t>(n)) return false;
    if (std::any_of(buffer, buffer + n, [](uint8_t b) { return b != 0; })) return false;
    from += n;
  }
  return true;
}

// One segment at `at`: false when it doesn't check out.
bool ReadSegment(platform::File& journal, uint64_t at, uint64_t size, uint64_t original_size,
                 Segment* s, uint8_t* chunk) {
  uint8_t head[kSegmentHead];
  if (at + kSegmentHead > size ||
      journal.ReadAt(at, head, kSegmentHead) != static_cast<int64_t>(kSegmentHead)) {
    return false;
  }
  *s = Segment{Get64(head), Get32(head + 8), at + kSegmentHead};
  if (s->length == 0 || s->offset + s->length > original_size || s->data_at + s->length > size) {
    return false;
  }
  uint32_t crc = core::Crc32(head, 12);
  for (uint64_t done = 0; done < s->length;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, s->length - done));
    if (journal.ReadAt(s->data_at + done, chunk, n) != static_cast<int64_t>(n)) return false;
    crc = core::Crc32Update(crc, chunk, n);
    done += n;
  }
  return crc == Get32(head + 12);
}

// The segments from `at` to the end of the journal. A segment that doesn't
// check out ends them; it is torn (true) when it reaches the journal's end
// or only zeros follow, damaged (false) otherwise.
bool ReadSegments(platform::File& journal, uint64_t at, uint64_t size, uint64_t original_size,
                  std::vector<Segment>* out) {
  auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
  while (at < size) {
    Segment s{};
    if (!ReadSegment(journal, at, size, original_size, &s, chunk.get())) {
      uint64_t head_length = at + kSegmentHead <= size ? s.length : 0;
      return at + kSegmentHead + head_length >= size || AllZero(journal, at, size);
    }
    out->push_back(s);
    at = s.data_at + s.length;
  }
  return true;
}

// The current form: header, the saved archive header, the closing mark,
// then segments of saved item bytes.
void ParseCurrent(platform::File& journal, const uint8_t* head, uint64_t size, Parsed* p) {
  p->may_hold_items = (Get32(head + 16) & journal::kFlagItemsSaved) != 0;
  uint8_t bytes[journal::kShadowJournalBytes];
  if (size < sizeof(bytes) ||
      journal.ReadAt(0, bytes, sizeof(bytes)) != static_cast<int64_t>(sizeof(bytes))) {
    return;
  }
  const uint8_t* segment = bytes + kHeaderSize;
  const uint8_t* mark = segment + kSegmentHead + kHeaderBytes;
  uint32_t segment_crc =
      core::Crc32Update(core::Crc32(segment, 12), segment + kSegmentHead, kHeaderBytes);
  if (Get64(segment) != 0 || Get32(segment + 8) != kHeaderBytes ||
      Get32(segment + 12) != segment_crc ||
      std::memcmp(mark, journal::kEndMagic, sizeof(journal::kEndMagic)) != 0 ||
      Get32(mark + 8) != static_cast<uint32_t>(mark - bytes) ||
      Get32(mark + 12) != core::Crc32(segment, static_cast<size_t>(mark + 12 - segment))) {
    return;
  }
  std::memcpy(&p->saved_header, segment + kSegmentHead, kHeaderBytes);
  p->table_crc = Get32(mark + 4);
  p->segments.push_back({0, kHeaderBytes, kHeaderSize + kSegmentHead});
  p->complete = ReadSegments(journal, sizeof(bytes), size, p->original_size, &p->segments);
}

Parsed Parse(platform::File& journal, uint64_t size) {
  Parsed p;
  uint8_t head[kHeaderSize];
  if (size < kHeaderSize || journal.ReadAt(0, head, kHeaderSize) != int64_t{kHeaderSize} ||
      Get32(head + 20) != core::Crc32(head, 20)) {
    // A journal torn before it was complete, or damaged: what it might
    // hold is unknown unless it is too short for anything but the header.
    p.may_hold_items = size > journal::kShadowJournalBytes;
    return p;
  }
  p.original_size = Get64(head + 8);
  if (std::memcmp(head, journal::kMagicV2, 8) == 0) {
    p.version = 2;
    ParseCurrent(journal, head, size, &p);
  } else if (std::memcmp(head, journal::kMagicV1, 8) == 0) {
    // The previous version's journal: a segment that doesn't check out
    // ends it, as that version read it; whether it may be applied is
    // decided by the archive it would restore.
    p.version = 1;
    p.may_hold_items = false;
    ReadSegments(journal, kHeaderSize, size, p.original_size, &p.segments);
    p.complete = true;
  } else {
    p.may_hold_items = size > journal::kShadowJournalBytes;
  }
  return p;
}

// Reads the archive as a rollback would leave it: its bytes with the saved
// ones laid over them (the earliest saving of a byte wins), cut at the
// original size.
bool ReadRolledBack(platform::File& archive, platform::File& journal, const Parsed& p,
                    uint64_t offset, void* buffer, size_t length) {
  if (offset + length > p.original_size) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  if (archive.ReadAt(offset, out, length) != static_cast<int64_t>(length)) return false;
  for (auto it = p.segments.rbegin(); it != p.segments.rend(); ++it) {
    uint64_t start = std::max(offset, it->offset);
    uint64_t end = std::min(offset + length, it->offset + it->length);
    if (start >= end) continue;
    size_t n = static_cast<size_t>(end - start);
    if (journal.ReadAt(it->data_at + (start - it->offset), out + (start - offset), n) !=
        static_cast<int64_t>(n)) {
      return false;
    }
  }
  return true;
}

// The archive's table region as the saved header describes it still holds
// the bytes it held when the journal was made.
bool TableUnchanged(platform::File& archive, const Parsed& p) {
  const EpkHeader& h = p.saved_header;
  uint64_t end = uint64_t{h.table_offset} + uint64_t{h.capacity} * kRecordBytes;
  if (h.magic != kEpkMagic || h.table_offset < kHeaderBytes || end > p.original_size) return false;
  auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
  uint32_t crc = core::Crc32(nullptr, 0);
  for (uint64_t at = h.table_offset; at < end;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, end - at));
    if (archive.ReadAt(at, chunk.get(), n) != static_cast<int64_t>(n)) return false;
    crc = core::Crc32Update(crc, chunk.get(), n);
    at += n;
  }
  return crc == p.table_crc;
}

bool CopyBack(platform::File& journal, platform::File& archive, const Segment& s, uint8_t* chunk) {
  for (uint64_t done = 0; done < s.length;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, s.length - done));
    if (journal.ReadAt(s.data_at + done, chunk, n) != static_cast<int64_t>(n) ||
        archive.WriteAt(s.offset + done, chunk, n) != static_cast<int64_t>(n)) {
      return false;
    }
    done += n;
  }
  return true;
}

bool RemoveJournal(platform::File& journal, const std::string& archive_path) {
  journal.Close();
  if (!platform::RemoveFile(JournalPath(archive_path))) return false;
  platform::SyncDirectory(journal_internal::FolderOf(archive_path));
  return true;
}

RecoverResult RollBack(platform::File& journal, platform::File& archive, const Parsed& p,
                       const std::string& archive_path) {
  // Later segments may hold bytes already changed once; the earliest saving
  // of a byte is its original, so it is written back last.
  auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
  for (auto it = p.segments.rbegin(); it != p.segments.rend(); ++it) {
    if (!CopyBack(journal, archive, *it, chunk.get())) return RecoverResult::kFailed;
  }
  if (!archive.Truncate(p.original_size) || !archive.Sync() || !archive.Close()) {
    return RecoverResult::kFailed;
  }
  return RemoveJournal(journal, archive_path) ? RecoverResult::kRecovered : RecoverResult::kFailed;
}

}  // namespace

RecoverResult RecoverArchive(const std::string& archive_path) {
  std::string path = JournalPath(archive_path);
  if (!platform::IsRegularFile(path)) return RecoverResult::kNoJournal;
  platform::File journal =
      platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
  platform::File archive = platform::OpenFile(archive_path, platform::Access::kReadWrite,
                                              platform::Disposition::kOpenExisting);
  int64_t journal_size = journal.valid() ? journal.Size() : -1;
  int64_t archive_size = archive.valid() ? archive.Size() : -1;
  if (journal_size < 0 || archive_size < 0) return RecoverResult::kFailed;
  Parsed p = Parse(journal, static_cast<uint64_t>(journal_size));
  auto read_as_is = [&](uint64_t offset, void* buffer, size_t length) {
    return archive.ReadAt(offset, buffer, length) == static_cast<int64_t>(length);
  };
  bool archive_ok = LayoutChecksOut(read_as_is, static_cast<uint64_t>(archive_size));
  if (p.version == 2 && p.complete) {
    EpkHeader current{};
    bool same_header = read_as_is(0, &current, kHeaderBytes) &&
                       std::memcmp(&current, &p.saved_header, kHeaderBytes) == 0;
    // Another header that reads consistently: the commit happened (or the
    // journal is another archive's); either way the archive stays as it is.
    if (!same_header && archive_ok) {
      return RemoveJournal(journal, archive_path) ? RecoverResult::kDiscarded
                                                  : RecoverResult::kFailed;
    }
    if (TableUnchanged(archive, p)) return RollBack(journal, archive, p, archive_path);
  } else if (p.version == 1 && p.complete) {
    auto read_rolled_back = [&](uint64_t offset, void* buffer, size_t length) {
      return ReadRolledBack(archive, journal, p, offset, buffer, length);
    };
    if (LayoutChecksOut(read_rolled_back, p.original_size)) {
      return RollBack(journal, archive, p, archive_path);
    }
  }
  // The journal is not applied. It may go when the archive can be kept as
  // it is and the journal held nothing that only it could restore.
  if (archive_ok && !p.may_hold_items) {
    return RemoveJournal(journal, archive_path) ? RecoverResult::kDiscarded
                                                : RecoverResult::kFailed;
  }
  return RecoverResult::kFailed;
}

}  // namespace pack
