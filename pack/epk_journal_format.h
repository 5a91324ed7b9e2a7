// The bytes of a rollback journal, shared by the code that writes journals
// and the code that recovers archives from them (doc/archive-format.md).
//
// The current form: a header, one segment holding the archive's 64-byte
// header as it was, and a closing mark that makes a complete journal
// recognisable; segments of saved item bytes may follow when the writer
// reuses space that it freed. The first form (magic "EPKJRNL1", left by the
// previous version) is a header followed by segments only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pack::journal {

constexpr char kMagicV1[8] = {'E', 'P', 'K', 'J', 'R', 'N', 'L', '1'};
constexpr char kMagicV2[8] = {'E', 'P', 'K', 'J', 'R', 'N', 'L', '2'};
constexpr char kEndMagic[4] = {'J', 'E', 'N', 'D'};
// Header: magic, original size (u64), flags (u32), CRC-32 of the 20 bytes.
constexpr size_t kHeaderSize = 24;
// Segment head: offset (u64), length (u32), CRC-32 of offset, length, bytes.
constexpr size_t kSegmentHead = 16;
// Closing mark: "JEND", CRC-32 of the archive's table region as it was, the
// mark's own position (u32), CRC-32 of the segment and the mark before this
// field. (The header has its own CRC: its flag is set later.)
constexpr size_t kEndSize = 16;
// A complete journal of the current form without saved item bytes.
constexpr size_t kShadowJournalBytes = kHeaderSize + kSegmentHead + 64 + kEndSize;
// Header flag: the writer may save item bytes (it reuses areas it freed).
constexpr uint32_t kFlagItemsSaved = 1;
// Segments are read and written in pieces of at most this many bytes.
constexpr size_t kChunk = 1 << 20;

inline void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t Get64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace pack::journal
