// Files and read-only mappings on Windows. Paths are UTF-8 with "/" in the
// code and become UTF-16 with "\" only here, at the system call. Every write,
// flush, rename and read asks the fault plan first, as on every system.
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/fault.h"
#include "platform/win32/win32_util.h"

namespace platform {

using win32::IntToHandle;

namespace {

constexpr DWORD kMaxChunk = 1u << 30;

bool PlanWrite(size_t* size) {
  bool half = false;
  if (!fault_internal::BeforeWrite(&half)) return false;
  if (half) *size /= 2;
  return true;
}

bool PlanRead(size_t* size) {
  bool half = false;
  if (!fault_internal::BeforeRead(&half)) return false;
  if (half) *size /= 2;
  return true;
}

// Reads or writes `size` bytes in chunks, at the current position or (with
// `at` not null) from *at onwards. Returns the count done, -1 when nothing.
int64_t LoopIo(HANDLE h, bool write, uint8_t* data, size_t size, const uint64_t* at) {
  size_t done = 0;
  while (done < size) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, kMaxChunk));
    DWORD n = 0;
    OVERLAPPED where = {};
    if (at) {
      uint64_t offset = *at + done;
      where.Offset = static_cast<DWORD>(offset);
      where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    }
    BOOL ok = write ? WriteFile(h, data + done, chunk, &n, at ? &where : nullptr)
                    : ReadFile(h, data + done, chunk, &n, at ? &where : nullptr);
    if (!ok) {
      DWORD error = GetLastError();
      if (!write && error == ERROR_HANDLE_EOF) break;
      win32::SetErrnoFromWin32(error);
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return static_cast<int64_t>(done);
}

int64_t FinishWrite(int64_t done, size_t planned, size_t asked) {
  if (planned < asked && done == static_cast<int64_t>(planned)) errno = ENOSPC;
  return done;
}

// Positioned transfers move the file pointer on Windows; the interface
// promises they don't, so the pointer is put back.
template <typename Io>
int64_t KeepingPosition(HANDLE h, Io io) {
  LARGE_INTEGER zero = {}, saved = {};
  SetFilePointerEx(h, zero, &saved, FILE_CURRENT);
  int64_t result = io();
  int saved_errno = errno;
  SetFilePointerEx(h, saved, nullptr, FILE_BEGIN);
  errno = saved_errno;
  return result;
}

}  // namespace

int64_t File::Read(void* buffer, size_t size) {
  if (!PlanRead(&size)) return -1;
  return LoopIo(IntToHandle(fd_), false, static_cast<uint8_t*>(buffer), size, nullptr);
}

int64_t File::Write(const void* buffer, size_t size) {
  size_t planned = size;
  if (!PlanWrite(&planned)) return -1;
  auto* data = const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer));
  return FinishWrite(LoopIo(IntToHandle(fd_), true, data, planned, nullptr), planned, size);
}

int64_t File::ReadAt(uint64_t position, void* buffer, size_t size) {
  if (!PlanRead(&size)) return -1;
  HANDLE h = IntToHandle(fd_);
  return KeepingPosition(
      h, [&] { return LoopIo(h, false, static_cast<uint8_t*>(buffer), size, &position); });
}

int64_t File::WriteAt(uint64_t position, const void* buffer, size_t size) {
  size_t planned = size;
  if (!PlanWrite(&planned)) return -1;
  HANDLE h = IntToHandle(fd_);
  auto* data = const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer));
  return FinishWrite(KeepingPosition(h, [&] { return LoopIo(h, true, data, planned, &position); }),
                     planned, size);
}

int64_t File::Seek(uint64_t position) {
  if (position > static_cast<uint64_t>(LLONG_MAX)) {
    errno = EINVAL;
    return -1;
  }
  LARGE_INTEGER to, now;
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(IntToHandle(fd_), to, &now, FILE_BEGIN)) {
    win32::SetErrnoFromLastError();
    return -1;
  }
  return now.QuadPart;
}

int64_t File::Tell() const {
  LARGE_INTEGER zero = {}, now;
  if (!SetFilePointerEx(IntToHandle(fd_), zero, &now, FILE_CURRENT)) return -1;
  return now.QuadPart;
}

int64_t File::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(IntToHandle(fd_), &size)) {
    win32::SetErrnoFromLastError();
    return -1;
  }
  return size.QuadPart;
}

bool File::Truncate(uint64_t size) {
  bool half = false;
  if (!fault_internal::BeforeWrite(&half)) return false;
  HANDLE h = IntToHandle(fd_);
  LARGE_INTEGER zero = {}, saved, to;
  if (!SetFilePointerEx(h, zero, &saved, FILE_CURRENT))
    return win32::SetErrnoFromLastError(), false;
  to.QuadPart = static_cast<LONGLONG>(size);
  bool ok = SetFilePointerEx(h, to, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  if (!ok) win32::SetErrnoFromLastError();
  SetFilePointerEx(h, saved, nullptr, FILE_BEGIN);
  return ok;
}

bool File::Sync() {
  bool half = false;
  if (!fault_internal::BeforeWrite(&half)) return false;
  if (FlushFileBuffers(IntToHandle(fd_))) return true;
  win32::SetErrnoFromLastError();
  return false;
}

bool File::Close() {
  if (fd_ < 0) return true;
  HANDLE h = IntToHandle(fd_);
  fd_ = -1;
  if (CloseHandle(h)) return true;
  win32::SetErrnoFromLastError();
  return false;
}

File OpenFile(const std::string& path, Access access, Disposition disposition) {
  DWORD desired = access == Access::kRead    ? GENERIC_READ
                  : access == Access::kWrite ? GENERIC_WRITE
                                             : GENERIC_READ | GENERIC_WRITE;
  DWORD how = OPEN_EXISTING;
  switch (disposition) {
    case Disposition::kOpenExisting:
      how = OPEN_EXISTING;
      break;
    case Disposition::kOpenAlways:
      how = OPEN_ALWAYS;
      break;
    case Disposition::kCreateAlways:
      how = CREATE_ALWAYS;
      break;
    case Disposition::kCreateNew:
      how = CREATE_NEW;
      break;
  }
  if (access == Access::kRead && how == CREATE_ALWAYS) desired |= GENERIC_WRITE;
  // Others may read, write, rename and delete an open file, as on POSIX.
  HANDLE h = CreateFileW(win32::NativePath(path).c_str(), desired,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, how,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && IsDirectory(path)) {
      errno = EISDIR;
      return File();
    }
    win32::SetErrnoFromWin32(error);
    return File();
  }
  return File(win32::HandleToInt(h));
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (!fault_internal::BeforeRename()) return false;
  if (MoveFileExW(win32::NativePath(from).c_str(), win32::NativePath(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  win32::SetErrnoFromLastError();
  return false;
}

bool MappedView::Map(const File& file, uint64_t offset, size_t length) {
  Unmap();
  if (!file.valid() || length == 0 || offset % AllocationGranularity() != 0) {
    errno = EINVAL;
    return false;
  }
  // The system can't map an empty file, nor past its end: both are refused
  // here as a mapping past the end is on POSIX.
  int64_t size = file.Size();
  if (size <= 0 || offset + length > static_cast<uint64_t>(size)) {
    errno = size == 0 ? EINVAL : ENXIO;
    return false;
  }
  HANDLE mapping =
      CreateFileMappingW(IntToHandle(file.fd()), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    win32::SetErrnoFromLastError();
    return false;
  }
  void* base = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(offset >> 32),
                             static_cast<DWORD>(offset), length);
  DWORD error = GetLastError();
  CloseHandle(mapping);  // the view keeps the mapping alive
  if (!base) {
    win32::SetErrnoFromWin32(error);
    return false;
  }
  base_ = base;
  data_ = static_cast<const uint8_t*>(base);
  length_ = mapped_length_ = length;
  return true;
}

void MappedView::Unmap() {
  if (base_) UnmapViewOfFile(base_);
  base_ = nullptr;
  data_ = nullptr;
  length_ = mapped_length_ = 0;
}

// The system trims a process's working set of mapped pages by itself.
void MappedView::Release(size_t, size_t) const {}

size_t AllocationGranularity() {
  static const size_t granularity = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<size_t>(info.dwAllocationGranularity);
  }();
  return granularity;
}

}  // namespace platform
