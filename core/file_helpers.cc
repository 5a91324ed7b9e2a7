// File and disk helpers over the platform's file layer, with the full-disk
// policy (ask the user to free space, then retry).
#include "core/file_helpers.h"

#include <atomic>

#include "core/format.h"
#include "core/report_error.h"
#include "platform/error.h"
#include "platform/message_box.h"

namespace core {
namespace {

constexpr int64_t kMaxPosition = 0x7FFFFFFF;
std::atomic<uint64_t (*)()> g_free_space_probe{nullptr};

// Opens an existing regular file for reading; a folder does not count.
// `error` gets the system code of a failed open, 0 otherwise.
platform::File OpenForReading(const std::string& name, int* error = nullptr) {
  if (error) *error = 0;
  if (platform::IsDirectory(name)) return platform::File();
  platform::File file =
      platform::OpenFile(name, platform::Access::kRead, platform::Disposition::kOpenExisting);
  if (!file.valid() && error) *error = platform::LastError();
  return file;
}

// EnsureDiskSpace that also tells whether the user had to be asked.
bool EnsureDiskSpaceAsking(uint32_t count, bool* asked) {
  *asked = false;
  std::string message;
  while (FreeDiskSpace() < count) {
    if (message.empty()) {
      message = SafeFormat("%s %u byte, %s", {"磁盘空间不足", count, "建议先释放一部分空间"});
    }
    *asked = true;
    platform::Answer answer =
        platform::ShowMessageBox(message, "警告", platform::Buttons::kRetryCancel, nullptr);
    if (answer != platform::Answer::kRetry) return false;
  }
  return true;
}

}  // namespace

platform::File OpenReadWrite(const std::string& name) {
  return platform::OpenFile(name, platform::Access::kReadWrite, platform::Disposition::kOpenAlways);
}

platform::File CreateForWrite(const std::string& name) {
  return platform::OpenFile(name, platform::Access::kWrite, platform::Disposition::kCreateAlways);
}

bool ReadExact(platform::File& file, void* buffer, uint32_t count) {
  int64_t got = file.Read(buffer, count);
  if (got == static_cast<int64_t>(count)) return true;
  // A short read is the file's end, not a failed call.
  ReportSystemError(got < 0 ? platform::LastError() : 0, "CE_CANNOT_READ_DISC_FILE");
  return false;
}

bool WriteWithRetry(platform::File& file, const void* buffer, uint32_t count,
                    std::optional<uint32_t> rewind_position) {
  for (;;) {
    int64_t written = file.Write(buffer, count);
    if (written == static_cast<int64_t>(count)) return true;
    if (!rewind_position) return false;
    bool asked = false;
    if (!EnsureDiskSpaceAsking(count, &asked) || !asked) return false;
    if (SeekTo(file, *rewind_position) < 0) return false;
  }
}

int64_t SeekTo(platform::File& file, int64_t position) {
  if (position < 0 || position > kMaxPosition) return -1;
  return file.Seek(static_cast<uint64_t>(position));
}

uint32_t FileSize(const std::string& name) {
  platform::File file = OpenForReading(name);
  if (!file.valid()) return 0;
  int64_t size = file.Size();
  if (size < 0 || size > 0xFFFFFFFFll) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(size);
}

bool FileExists(const std::string& name) { return platform::PathMatchExists(name); }

bool ReadWholeFile(void* buffer, uint32_t capacity, const std::string& name) {
  int error = 0;
  platform::File file = OpenForReading(name, &error);
  if (!file.valid()) {
    ReportSystemError(error, "Couldn't open file : %s", {name});
    return false;
  }
  int64_t size = file.Size();
  if (size < 0 || size > 0xFFFFFFFFll) {
    ReportSystemError(size < 0 ? platform::LastError() : 0, "Couldn't get file size : %s", {name});
    return false;
  }
  int64_t got = size > capacity ? 0 : file.Read(buffer, static_cast<size_t>(size));
  if (size > capacity || got != size) {
    ReportSystemError(got < 0 ? platform::LastError() : 0, "Couldn't read file : %s", {name});
    return false;
  }
  return true;
}

bool ReadFileBytes(const std::string& path, std::string* out, int64_t max_bytes) {
  platform::File file =
      platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
  int64_t size = file.valid() ? file.Size() : -1;
  if (size < 0 || size > max_bytes) return false;
  out->assign(static_cast<size_t>(size), '\0');
  return size == 0 || file.Read(out->data(), out->size()) == size;
}

uint64_t FreeDiskSpace() {
  if (auto probe = g_free_space_probe.load()) return probe();
  return platform::FreeDiskSpace(".");
}

void SetFreeSpaceProbeForTesting(uint64_t (*probe)()) { g_free_space_probe.store(probe); }

bool EnsureDiskSpace(uint32_t count) {
  bool asked = false;
  return EnsureDiskSpaceAsking(count, &asked);
}

}  // namespace core
