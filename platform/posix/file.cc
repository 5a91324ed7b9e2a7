// Files, folders and read-only mappings on POSIX. Every write, flush, rename
// and read asks the fault plan first, so tests can make them fail.
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/fault.h"
#include "platform/process.h"
#include "platform/shared/replacement_temp.h"

namespace platform {

namespace {

// Repeats a read or write call (`io` takes the offset done so far and the
// count left, and returns what the system call returned) until `size` bytes
// are done, the end is reached or the system refuses; interrupted calls are
// repeated. Returns the count done, or -1 when nothing was done.
template <typename Io>
int64_t LoopIo(size_t size, Io io) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = io(done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// Applies the fault plan to a write of `size` bytes: false to fail it, else
// the count to write (half of it for a short write).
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

// A short write planned by a test ends like a full disk.
int64_t FinishWrite(int64_t done, size_t planned, size_t asked) {
  if (planned < asked && done == static_cast<int64_t>(planned)) errno = ENOSPC;
  return done;
}

// The folder part of a path ("." when it has none, "/" for the root) and
// its last component.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string(".");
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int64_t File::Read(void* buffer, size_t size) {
  if (!PlanRead(&size)) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  return LoopIo(size, [&](size_t done, size_t left) { return ::read(fd_, out + done, left); });
}

int64_t File::Write(const void* buffer, size_t size) {
  size_t planned = size;
  if (!PlanWrite(&planned)) return -1;
  const auto* in = static_cast<const uint8_t*>(buffer);
  return FinishWrite(
      LoopIo(planned, [&](size_t done, size_t left) { return ::write(fd_, in + done, left); }),
      planned, size);
}

int64_t File::ReadAt(uint64_t position, void* buffer, size_t size) {
  if (!PlanRead(&size)) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  return LoopIo(size, [&](size_t done, size_t left) {
    return ::pread(fd_, out + done, left, static_cast<off_t>(position + done));
  });
}

int64_t File::WriteAt(uint64_t position, const void* buffer, size_t size) {
  size_t planned = size;
  if (!PlanWrite(&planned)) return -1;
  const auto* in = static_cast<const uint8_t*>(buffer);
  return FinishWrite(LoopIo(planned,
                            [&](size_t done, size_t left) {
                              return ::pwrite(fd_, in + done, left,
                                              static_cast<off_t>(position + done));
                            }),
                     planned, size);
}

int64_t File::Seek(uint64_t position) {
  if (position > static_cast<uint64_t>(LLONG_MAX)) {
    errno = EINVAL;
    return -1;
  }
  off_t at = ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
  return at < 0 ? -1 : static_cast<int64_t>(at);
}

int64_t File::Tell() const {
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  return at < 0 ? -1 : static_cast<int64_t>(at);
}

int64_t File::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool File::Truncate(uint64_t size) {
  bool half = false;
  if (!fault_internal::BeforeWrite(&half)) return false;
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool File::Sync() {
  bool half = false;
  if (!fault_internal::BeforeWrite(&half)) return false;
  return ::fsync(fd_) == 0;
}

bool File::Close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 || errno == EINTR;
}

File OpenFile(const std::string& path, Access access, Disposition disposition) {
  int flags = O_CLOEXEC;
  switch (access) {
    case Access::kRead:
      flags |= O_RDONLY;
      break;
    case Access::kWrite:
      flags |= O_WRONLY;
      break;
    case Access::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  switch (disposition) {
    case Disposition::kOpenExisting:
      break;
    case Disposition::kOpenAlways:
      flags |= O_CREAT;
      break;
    case Disposition::kCreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case Disposition::kCreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
  }
  if (access == Access::kRead && (flags & O_TRUNC)) flags = (flags & ~O_RDONLY) | O_RDWR;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    // A folder opens for reading on POSIX; callers expect files only.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      errno = EISDIR;
      return File();
    }
  }
  return File(fd);
}

bool PathMatchExists(const std::string& pattern) {
  std::string folder = FolderOf(pattern);
  std::string name = NameOf(pattern);
  if (name.find_first_of("*?[") == std::string::npos) {
    struct stat st;
    return !pattern.empty() && ::stat(pattern.c_str(), &st) == 0;
  }
  std::vector<std::string> names;
  if (!ListDirectory(folder, &names)) return false;
  return std::any_of(names.begin(), names.end(), [&](const std::string& entry) {
    return ::fnmatch(name.c_str(), entry.c_str(), FNM_NOESCAPE) == 0;
  });
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  return errno == EEXIST && IsDirectory(path);
}

bool RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  return errno == ENOENT;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (!fault_internal::BeforeRename()) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool ListDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(dir);
  std::sort(names->begin(), names->end());
  return true;
}

int FileMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

bool SetFileMode(const std::string& path, int mode) {
  return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool SyncDirectory(const std::string& path) {
  bool half = false;
  if (!fault_internal::BeforeWrite(&half)) return false;
  int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

uint64_t FreeDiskSpace(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.empty() ? "." : path.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size, int mode) {
  std::string folder = FolderOf(path);
  std::string temp = PrepareReplacementTemp(folder, NameOf(path));
  if (mode < 0) mode = FileMode(path);
  if (mode < 0) mode = 0644;
  bool ok = false;
  {
    File file = OpenFile(temp, Access::kWrite, Disposition::kCreateAlways);
    if (file.valid()) {
      ok = file.Write(data, size) == static_cast<int64_t>(size) && file.Sync() &&
           ::fchmod(file.fd(), static_cast<mode_t>(mode)) == 0;
      ok = file.Close() && ok;
    }
  }
  if (ok) ok = RenameFile(temp, path);
  if (!ok) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return false;
  }
  SyncDirectory(folder);
  return true;
}

File CreateReplacement(const std::string& path, std::string* temp_path) {
  *temp_path = PrepareReplacementTemp(FolderOf(path), NameOf(path));
  return OpenFile(*temp_path, Access::kReadWrite, Disposition::kCreateAlways);
}

bool CommitReplacement(File file, const std::string& temp_path, const std::string& path, int mode,
                       bool sync_folder) {
  bool ok = file.valid() && file.Sync();
  if (ok && mode >= 0) ok = ::fchmod(file.fd(), static_cast<mode_t>(mode & 07777)) == 0;
  ok = file.Close() && ok;
  if (ok) ok = RenameFile(temp_path, path);
  if (!ok) {
    int saved = errno;
    ::unlink(temp_path.c_str());
    errno = saved;
    return false;
  }
  return !sync_folder || SyncDirectory(FolderOf(path));
}

void AbandonReplacement(File file, const std::string& temp_path) {
  int saved = errno;
  file.Close();
  ::unlink(temp_path.c_str());
  errno = saved;
}

bool MappedView::Map(const File& file, uint64_t offset, size_t length) {
  Unmap();
  if (!file.valid() || length == 0 || offset % AllocationGranularity() != 0) {
    errno = EINVAL;
    return false;
  }
  void* base =
      ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file.fd(), static_cast<off_t>(offset));
  if (base == MAP_FAILED) return false;
  base_ = base;
  data_ = static_cast<const uint8_t*>(base);
  length_ = mapped_length_ = length;
  return true;
}

void MappedView::Unmap() {
  if (base_) ::munmap(base_, mapped_length_);
  base_ = nullptr;
  data_ = nullptr;
  length_ = mapped_length_ = 0;
}

void MappedView::Release(size_t offset, size_t length) const {
  if (!base_ || offset >= length_) return;
  size_t page = AllocationGranularity();
  size_t end = std::min(length_, offset + length) / page * page;
  size_t start = (offset + page - 1) / page * page;
  if (end <= start) return;
  ::madvise(static_cast<uint8_t*>(base_) + start, end - start, MADV_DONTNEED);
}

size_t AllocationGranularity() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

std::string ToNativePath(const std::string& archive_path) {
  std::string native = archive_path;
  std::replace(native.begin(), native.end(), '\\', kPathSeparator);
  return native;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace platform
