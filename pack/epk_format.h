// The on-disk layout of an EPK pack archive: the 64-byte header at offset 0,
// the item areas, and the table of 48-byte item records at the end of the
// file, sorted by the hash of each item's lower-cased backslash path.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pack {

// Every integer is little-endian; the structs below are the bytes as they
// lie in the file, so they are copied in and out unchanged.
static_assert(std::endian::native == std::endian::little,
              "the archive structs mirror little-endian bytes");

constexpr uint32_t kEpkMagic = 0x1A545352;  // "RST" 0x1A
constexpr uint32_t kHeaderBytes = 64;
constexpr uint32_t kRecordBytes = 48;
// The table grows by this many records at a time.
constexpr uint32_t kTableStep = 5000;
// Paths (and rebuilt full paths) stay below this many bytes.
constexpr uint32_t kMaxPathBytes = 268;
// A base path this long or longer can't take another component.
constexpr uint32_t kMaxJoinBase = 258;
// Offsets are 32-bit and positioned with a signed distance: archives stay
// below 2 GiB.
constexpr uint64_t kMaxArchiveBytes = 0x7FFFFFFFu;

// Record flags.
constexpr uint8_t kFlagUsed = 0x01;
constexpr uint8_t kFlagDirectory = 0x02;
constexpr uint8_t kFlagFree = 0x10;

struct EpkHeader {
  uint32_t magic;
  uint32_t word4;  // kept as read
  uint32_t table_offset;
  uint32_t word12;        // kept as read
  uint32_t record_count;  // records in use, live and free
  uint32_t capacity;      // records the table region holds
  uint32_t file_end;      // table_offset + capacity * 48
  uint32_t live_count;    // live files and directories
  uint8_t reserved[32];   // kept as read
};
static_assert(sizeof(EpkHeader) == kHeaderBytes);
static_assert(offsetof(EpkHeader, table_offset) == 8);
static_assert(offsetof(EpkHeader, record_count) == 16);
static_assert(offsetof(EpkHeader, capacity) == 20);
static_assert(offsetof(EpkHeader, file_end) == 24);
static_assert(offsetof(EpkHeader, live_count) == 28);
static_assert(offsetof(EpkHeader, reserved) == 32);

struct ItemRecord {
  uint32_t path_hash;
  uint32_t parent_hash;  // 0 at the top of the tree
  uint32_t data_offset;
  uint32_t stored_length;  // in a free record: the free area's length
  uint32_t unpacked_length;
  uint8_t flags;
  uint8_t method;        // 0 in directory records
  uint16_t name_length;  // with the terminating zero; 0 in a free record
  uint32_t word24;       // carried from the patch
  uint32_t word28;       // carried from the patch
  uint8_t digest[16];    // directories: MD5 of the name; files: carried
};
static_assert(sizeof(ItemRecord) == kRecordBytes);
static_assert(offsetof(ItemRecord, parent_hash) == 4);
static_assert(offsetof(ItemRecord, data_offset) == 8);
static_assert(offsetof(ItemRecord, stored_length) == 12);
static_assert(offsetof(ItemRecord, unpacked_length) == 16);
static_assert(offsetof(ItemRecord, flags) == 20);
static_assert(offsetof(ItemRecord, method) == 21);
static_assert(offsetof(ItemRecord, name_length) == 22);
static_assert(offsetof(ItemRecord, word24) == 24);
static_assert(offsetof(ItemRecord, word28) == 28);
static_assert(offsetof(ItemRecord, digest) == 32);

// A record holds a live item: used and not freed.
inline bool IsLive(const ItemRecord& record) {
  return (record.flags & kFlagUsed) && !(record.flags & kFlagFree);
}
inline bool IsLiveDirectory(const ItemRecord& record) {
  return IsLive(record) && (record.flags & kFlagDirectory);
}
inline bool IsLiveFile(const ItemRecord& record) {
  return IsLive(record) && !(record.flags & kFlagDirectory);
}
inline bool IsFree(const ItemRecord& record) { return record.flags & kFlagFree; }

// The hash that identifies an item: CRC-32 of its full backslash path after
// "A" to "Z" became "a" to "z" (other bytes unchanged), without terminator.
uint32_t PathHash(std::string_view path);

}  // namespace pack
