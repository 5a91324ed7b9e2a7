// The file and disk helpers through which the system opens, reads, writes
// and positions files, reads a whole file, and checks free disk space; two of
// them carry the policy for a full disk (ask the user to free space, retry).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/file.h"

namespace core {

// Opens a file for reading and writing, creating it when missing.
platform::File OpenReadWrite(const std::string& name);
// Creates or truncates a file for writing.
platform::File CreateForWrite(const std::string& name);
// Reads exactly `count` bytes; otherwise reports "CE_CANNOT_READ_DISC_FILE"
// through ReportError and returns false.
bool ReadExact(platform::File& file, void* buffer, uint32_t count);
// Writes `count` bytes at the current position. When fewer are written and a
// rewind position is given, asks EnsureDiskSpace(count) and, unless the user
// gave up, seeks back to the rewind position and writes again. A failed write
// while the disk has room (no box to ask) is not a full disk: it returns
// false at once instead of retrying for ever.
bool WriteWithRetry(platform::File& file, const void* buffer, uint32_t count,
                    std::optional<uint32_t> rewind_position);
// Positions the file; positions of 2 GiB or more are refused (-1).
int64_t SeekTo(platform::File& file, int64_t position);
// Size of a file: 0 when it can't be opened, 0xFFFFFFFF when the size can't
// be told (or does not fit in 32 bits).
uint32_t FileSize(const std::string& name);
// True when an entry matches `name` (wildcards allowed; folders count).
bool FileExists(const std::string& name);
// Reads the whole file into `buffer` of `capacity` bytes; reports "Couldn't
// open file : %s", "Couldn't get file size : %s" or "Couldn't read file : %s"
// through ReportError and returns false on failure (also when the file is
// larger than `capacity`).
bool ReadWholeFile(void* buffer, uint32_t capacity, const std::string& name);
// Reads the whole file at `path` into `out`, quietly: false when it can't be
// opened, its size can't be told or is over `max_bytes`, or a read falls
// short (`out` then holds no meaningful contents).
bool ReadFileBytes(const std::string& path, std::string* out,
                   int64_t max_bytes = std::numeric_limits<int64_t>::max());
// Free bytes on the volume of the current directory (0 when unknown).
uint64_t FreeDiskSpace();
// Tests only: replaces the free-space query (null restores the real one).
void SetFreeSpaceProbeForTesting(uint64_t (*probe)());
// True when at least `count` bytes are free; otherwise asks with the built-in
// Retry/Cancel box ("磁盘空间不足 <count> byte, 建议先释放一部分空间", title
// "警告", no owner) until there are (true) or the user cancels (false).
bool EnsureDiskSpace(uint32_t count);

}  // namespace core
