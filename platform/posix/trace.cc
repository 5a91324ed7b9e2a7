// The trace file of LAUNCHER_TRACE: one line per event, appended with one
// write each so that lines of several threads and processes never mix.
#include "platform/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/shared/trace_line.h"

namespace platform {
namespace {

std::mutex g_trace_mutex;
int g_trace_fd = -1;
bool g_trace_read = false;

// Opens the trace file on first use. Called with the mutex held.
int TraceFd() {
  if (!g_trace_read) {
    g_trace_read = true;
    const char* path = std::getenv("LAUNCHER_TRACE");
    if (path && *path) {
      g_trace_fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
  }
  return g_trace_fd;
}

}  // namespace

bool TraceEnabled() {
  std::lock_guard<std::mutex> lock(g_trace_mutex);
  return TraceFd() >= 0;
}

void Trace(std::initializer_list<std::string_view> fields) {
  std::lock_guard<std::mutex> lock(g_trace_mutex);
  int fd = TraceFd();
  if (fd < 0) return;
  const std::string line = TraceLine(fields);
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void ResetTrace() {
  std::lock_guard<std::mutex> lock(g_trace_mutex);
  if (g_trace_fd >= 0) ::close(g_trace_fd);
  g_trace_fd = -1;
  g_trace_read = false;
}

}  // namespace platform
