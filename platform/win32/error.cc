// The last error of the calling thread and its text. The Win32 layer keeps
// errors as errno values (translated once in win32_util.cc), so callers test
// the same codes on every system; the text comes from the system's message
// for the Win32 code behind the translation when there is one.
#include "platform/error.h"

#include <cerrno>
#include <cstring>

#include "platform/win32/win32_util.h"

namespace platform {

int LastError() { return errno; }
void SetLastError(int code) { errno = code; }

std::string ErrorText(int code) {
  DWORD win32 = win32::LastWin32Error();
  if (win32 != 0 && code == errno) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, win32, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n > 0 && text) {
      std::wstring wide(text, n);
      LocalFree(text);
      while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' '))
        wide.pop_back();
      if (!wide.empty()) return win32::Narrow(wide);
    }
  }
  const char* text = std::strerror(code);
  if (!text || !*text || std::strncmp(text, "Unknown error", 13) == 0)
    return "Unknown error " + std::to_string(code);
  return text;
}

bool IsDiskFull(int code) { return code == ENOSPC; }

}  // namespace platform
