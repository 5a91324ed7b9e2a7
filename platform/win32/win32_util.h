// Helpers shared by the Win32 files of the platform layer: UTF-8 <-> UTF-16
// at the system boundary, handles kept in the interfaces' int fields, and the
// one translation of Win32 error codes into the errno values callers test.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 to UTF-16 and back; invalid input is converted with replacement
// characters rather than refused.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
// True when `bytes` is valid UTF-8.
bool IsUtf8(std::string_view bytes);
// A name of a named object or window title (bytes): UTF-8 as UTF-8, any
// other bytes as the Chinese code page 936 in which the downloader's names
// are given, whatever the system's own ANSI code page is.
std::wstring WidenName(std::string_view bytes);
// A path for the system: UTF-16 with "/" turned into "\".
std::wstring NativePath(std::string_view utf8_path);
// A path from the system, with "\" turned into "/" as the rest of the code
// expects.
std::string PortablePath(std::wstring_view wide_path);

// Kernel handles fit in 32 bits (the system keeps them so for 32-bit
// interoperability), so the interfaces' int fields can hold them; -1 stays
// the invalid value.
inline int HandleToInt(HANDLE h) {
  return h == INVALID_HANDLE_VALUE || h == nullptr
             ? -1
             : static_cast<int>(reinterpret_cast<intptr_t>(h));
}
inline HANDLE IntToHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

// Sets errno (what LastError() reports) from a Win32 error code, mapped to
// the nearest errno value; returns that value.
int SetErrnoFromWin32(DWORD code);
// The same with GetLastError().
int SetErrnoFromLastError();
// The Win32 code behind the last translation of this thread (for texts).
DWORD LastWin32Error();

}  // namespace platform::win32
