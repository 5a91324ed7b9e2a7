// Folders, names and whole-file replacement on Windows: attribute queries,
// listing, wildcard matching, free space, and the atomic replacement through
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/fault.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/shared/replacement_temp.h"
#include "platform/win32/win32_util.h"

namespace platform {
namespace {

DWORD Attributes(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(win32::NativePath(path).c_str());
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return std::string(".");
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "*" and "?" matching as the file system compares names: ASCII letters in
// either case.
bool WildcardMatch(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                      std::tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace

bool PathMatchExists(const std::string& pattern) {
  std::string name = NameOf(pattern);
  if (name.find_first_of("*?") == std::string::npos) {
    return Attributes(pattern) != INVALID_FILE_ATTRIBUTES;
  }
  std::vector<std::string> names;
  if (!ListDirectory(FolderOf(pattern), &names)) return false;
  return std::any_of(names.begin(), names.end(), [&](const std::string& entry) {
    return WildcardMatch(name.c_str(), entry.c_str());
  });
}

bool IsDirectory(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsRegularFile(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool MakeDirectory(const std::string& path) {
  if (CreateDirectoryW(win32::NativePath(path).c_str(), nullptr)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS && IsDirectory(path)) return true;
  win32::SetErrnoFromWin32(error);
  return false;
}

bool RemoveFile(const std::string& path) {
  std::wstring native = win32::NativePath(path);
  if (DeleteFileW(native.c_str())) return true;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  // A read-only file can be removed on POSIX when its folder allows it.
  DWORD a = GetFileAttributesW(native.c_str());
  if (error == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES &&
      (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
    SetFileAttributesW(native.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileW(native.c_str())) return true;
    error = GetLastError();
    SetFileAttributesW(native.c_str(), a);
  }
  win32::SetErrnoFromWin32(error);
  return false;
}

bool ListDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  std::wstring pattern = win32::NativePath(path.empty() ? "." : path);
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND && IsDirectory(path)) return true;
    win32::SetErrnoFromWin32(error);
    return false;
  }
  do {
    std::string name = win32::Narrow(entry.cFileName);
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(names->begin(), names->end());
  return true;
}

// Windows has no mode bits: a read-only attribute stands for a missing
// owner's write bit; files read and write for everyone otherwise.
int FileMode(const std::string& path) {
  DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) {
    win32::SetErrnoFromLastError();
    return -1;
  }
  if (a & FILE_ATTRIBUTE_DIRECTORY) return 0755;
  return (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
}

bool SetFileMode(const std::string& path, int mode) {
  std::wstring native = win32::NativePath(path);
  DWORD a = GetFileAttributesW(native.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return win32::SetErrnoFromLastError(), false;
  DWORD wanted = (mode & 0200) ? (a & ~FILE_ATTRIBUTE_READONLY) : (a | FILE_ATTRIBUTE_READONLY);
  if (wanted == a || SetFileAttributesW(native.c_str(), wanted)) return true;
  win32::SetErrnoFromLastError();
  return false;
}

// Folder entries can't be flushed on their own on Windows; a rename made with
// MOVEFILE_WRITE_THROUGH is on the disk when it returns.
bool SyncDirectory(const std::string& path) {
  bool half = false;
  if (!fault_internal::BeforeWrite(&half)) return false;
  return IsDirectory(path.empty() ? "." : path);
}

uint64_t FreeDiskSpace(const std::string& path) {
  ULARGE_INTEGER free_to_caller;
  std::wstring native = win32::NativePath(path.empty() ? "." : path);
  if (!GetDiskFreeSpaceExW(native.c_str(), &free_to_caller, nullptr, nullptr)) return 0;
  return free_to_caller.QuadPart;
}

std::string CurrentDirectory() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return "";
  std::wstring buffer(n, L'\0');
  n = GetCurrentDirectoryW(n, buffer.data());
  return win32::PortablePath(std::wstring_view(buffer.data(), n));
}

bool ChangeDirectory(const std::string& path) {
  if (SetCurrentDirectoryW(win32::NativePath(path).c_str())) return true;
  win32::SetErrnoFromLastError();
  return false;
}

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size, int mode) {
  std::string folder = FolderOf(path);
  std::string temp = PrepareReplacementTemp(folder, NameOf(path));
  if (mode < 0) mode = FileMode(path);
  if (mode < 0) mode = 0644;
  bool ok = false;
  {
    File file = OpenFile(temp, Access::kWrite, Disposition::kCreateAlways);
    if (file.valid()) {
      ok = file.Write(data, size) == static_cast<int64_t>(size) && file.Sync();
      ok = file.Close() && ok;
    }
  }
  // A read-only target can't be replaced; it gets its attribute back below.
  if (ok && FileMode(path) == 0444) SetFileMode(path, 0644);
  if (ok) ok = RenameFile(temp, path);
  if (!ok) {
    int saved = errno;
    RemoveFile(temp);
    errno = saved;
    return false;
  }
  if (!(mode & 0200)) SetFileMode(path, mode);
  return true;
}

File CreateReplacement(const std::string& path, std::string* temp_path) {
  *temp_path = PrepareReplacementTemp(FolderOf(path), NameOf(path));
  return OpenFile(*temp_path, Access::kReadWrite, Disposition::kCreateAlways);
}

bool CommitReplacement(File file, const std::string& temp_path, const std::string& path, int mode,
                       bool sync_folder) {
  bool ok = file.valid() && file.Sync();
  ok = file.Close() && ok;
  // A read-only target can't be replaced: it loses the attribute for the
  // rename and gets it back when the rename fails.
  bool was_read_only = ok && FileMode(path) == 0444;
  if (was_read_only) SetFileMode(path, 0644);
  if (ok) ok = RenameFile(temp_path, path);
  if (!ok) {
    int saved = errno;
    if (was_read_only) SetFileMode(path, 0444);
    RemoveFile(temp_path);
    errno = saved;
    return false;
  }
  if (mode >= 0 && !(mode & 0200)) SetFileMode(path, mode);
  return !sync_folder || SyncDirectory(FolderOf(path));
}

void AbandonReplacement(File file, const std::string& temp_path) {
  int saved = errno;
  file.Close();
  RemoveFile(temp_path);
  errno = saved;
}

std::string ToNativePath(const std::string& archive_path) {
  std::string native = archive_path;
  std::replace(native.begin(), native.end(), '\\', kPathSeparator);
  return native;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace platform
