// Terminals and stop requests on POSIX: isatty, and SIGINT/SIGTERM counted by
// an async-signal-safe handler.
#include "platform/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<int> g_stop_requests{0};
std::atomic<int> g_exit_code_on_stop{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopRequest(int) {
  int code = g_exit_code_on_stop.load();
  if (code >= 0) ::_exit(code);
  g_stop_requests.fetch_add(1);
}

}  // namespace

bool IsTerminal(Stream stream) {
  int fd = stream == Stream::kInput    ? STDIN_FILENO
           : stream == Stream::kOutput ? STDOUT_FILENO
                                       : STDERR_FILENO;
  return ::isatty(fd) == 1;
}

void CatchStopRequests() {
  struct sigaction action = {};
  action.sa_handler = OnStopRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int StopRequests() { return g_stop_requests.load(); }

void SetExitOnStopRequest(int code) { g_exit_code_on_stop.store(code); }

}  // namespace platform
