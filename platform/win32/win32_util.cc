// UTF-8/UTF-16 conversions at the system boundary and the mapping of Win32
// error codes onto errno values.
#include "platform/win32/win32_util.h"

#include <algorithm>
#include <cerrno>

namespace platform::win32 {
namespace {

thread_local DWORD t_last_win32 = 0;

std::wstring ToWide(UINT code_page, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  int n = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()),
                              nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                      n);
  return out;
}

}  // namespace

std::wstring Widen(std::string_view utf8) { return ToWide(CP_UTF8, 0, utf8); }

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

bool IsUtf8(std::string_view bytes) {
  if (bytes.empty()) return true;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                             static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

std::wstring WidenName(std::string_view bytes) {
  if (IsUtf8(bytes)) return Widen(bytes);
  std::wstring gbk = ToWide(936, 0, bytes);
  return gbk.empty() ? ToWide(CP_ACP, 0, bytes) : gbk;
}

std::wstring NativePath(std::string_view utf8_path) {
  std::wstring wide = Widen(utf8_path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

std::string PortablePath(std::wstring_view wide_path) {
  std::string path = Narrow(wide_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

int SetErrnoFromWin32(DWORD code) {
  t_last_win32 = code;
  int e;
  switch (code) {
    case ERROR_SUCCESS:
      e = 0;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
      e = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      e = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      e = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      e = ENOSPC;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      e = ENOMEM;
      break;
    case ERROR_INVALID_HANDLE:
      e = EBADF;
      break;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
      e = EINVAL;
      break;
    case ERROR_DIR_NOT_EMPTY:
      e = ENOTEMPTY;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      e = EMFILE;
      break;
    case ERROR_DIRECTORY:
      e = ENOTDIR;
      break;
    default:
      e = EIO;
      break;
  }
  errno = e;
  return e;
}

int SetErrnoFromLastError() { return SetErrnoFromWin32(GetLastError()); }

DWORD LastWin32Error() { return t_last_win32; }

}  // namespace platform::win32
