// The trace file of LAUNCHER_TRACE on Windows: opened for appending (each
// write goes to the end, also with other processes writing), one write per
// line so that lines never mix.
#include "platform/trace.h"

#include <cstdlib>
#include <mutex>

#include "platform/shared/trace_line.h"
#include "platform/win32/win32_util.h"

namespace platform {
namespace {

std::mutex g_trace_mutex;
HANDLE g_trace = INVALID_HANDLE_VALUE;
bool g_trace_read = false;

// Opens the trace file on first use. Called with the mutex held.
HANDLE TraceHandle() {
  if (!g_trace_read) {
    g_trace_read = true;
    const wchar_t* path = _wgetenv(L"LAUNCHER_TRACE");
    if (path && *path) {
      std::wstring native(path);
      for (wchar_t& c : native)
        if (c == L'/') c = L'\\';
      g_trace = CreateFileW(native.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
  }
  return g_trace;
}

}  // namespace

bool TraceEnabled() {
  std::lock_guard<std::mutex> lock(g_trace_mutex);
  return TraceHandle() != INVALID_HANDLE_VALUE;
}

void Trace(std::initializer_list<std::string_view> fields) {
  std::lock_guard<std::mutex> lock(g_trace_mutex);
  HANDLE h = TraceHandle();
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string line = TraceLine(fields);
  DWORD written = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void ResetTrace() {
  std::lock_guard<std::mutex> lock(g_trace_mutex);
  if (g_trace != INVALID_HANDLE_VALUE) CloseHandle(g_trace);
  g_trace = INVALID_HANDLE_VALUE;
  g_trace_read = false;
}

}  // namespace platform
