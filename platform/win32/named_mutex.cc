// Named mutexes on Windows: the system's own (CreateMutexW with initial
// ownership), in the session's namespace; "already exists" is error 183.
// Names are bytes: UTF-8 names as they are, others (the downloader's) in code
// page 936, so they match what an ANSI program on a Chinese system creates.
#include "platform/named_mutex.h"

#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "platform/shared/object_name.h"
#include "platform/win32/win32_util.h"

namespace platform {

std::string RuntimeDirectory() {
  std::string dir = GetEnv("XDG_RUNTIME_DIR");
  if (dir.empty()) {
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    dir = win32::PortablePath(std::wstring_view(temp, n));
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    dir += "/launcher-runtime";
  }
  CreateDirectoryW(win32::NativePath(dir).c_str(), nullptr);
  return dir;
}

std::string RuntimeObjectPath(const std::string& prefix, const std::string& name) {
  std::string file = ObjectFileName(prefix, name);
  return RuntimeDirectory() + "/" + file;
}

NamedMutex::~NamedMutex() { Release(); }

NamedMutex::NamedMutex(NamedMutex&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool NamedMutex::Create(const std::string& name, bool* already_exists) {
  Release();
  *already_exists = false;
  // The kernel's namespace treats "\" as a separator of its own.
  std::wstring wide = win32::WidenName(name);
  for (wchar_t& c : wide)
    if (c == L'\\') c = L'/';
  HANDLE h = CreateMutexW(nullptr, TRUE, wide.c_str());
  DWORD error = GetLastError();
  if (!h) {
    win32::SetErrnoFromWin32(error);
    return false;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    *already_exists = true;
    return true;
  }
  fd_ = win32::HandleToInt(h);
  return true;
}

void NamedMutex::Release() {
  if (fd_ >= 0) {
    HANDLE h = win32::IntToHandle(fd_);
    ReleaseMutex(h);
    CloseHandle(h);
  }
  fd_ = -1;
}

bool MutexExists(const std::string& name) {
  NamedMutex probe;
  bool exists = false;
  if (!probe.Create(name, &exists)) return false;
  return exists;
}

}  // namespace platform
