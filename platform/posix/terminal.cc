// Terminals and stop requests on POSIX: isatty, and SIGINT/SIGTERM counted by
// an async-signal-safe handler.
#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {
namespace {

std::atomic<int> g_stop_requests{0};
std::atomic<int> g_exit_code_on_stop{-1};
static_assert(std::atomic<int>::is_always_lock_free);
// The handler writes a byte here for each counted request; a thread of our
// own reads it and calls the notice outside the handler.
int g_notice_pipe[2] = {-1, -1};
std::mutex g_notice_mutex;
std::function<void()> g_notice;

extern "C" void OnStopRequest(int) {
  int code = g_exit_code_on_stop.load();
  if (code >= 0) ::_exit(code);
  g_stop_requests.fetch_add(1);
  if (g_notice_pipe[1] >= 0) {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_notice_pipe[1], &byte, 1);
    errno = saved;
  }
}

void NoticeLoop() {
  char scrap[16];
  for (;;) {
    ssize_t n = ::read(g_notice_pipe[0], scrap, sizeof scrap);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::lock_guard<std::mutex> lock(g_notice_mutex);
    if (g_notice) g_notice();
  }
}

}  // namespace

bool IsTerminal(Stream stream) {
  int fd = stream == Stream::kInput    ? STDIN_FILENO
           : stream == Stream::kOutput ? STDOUT_FILENO
                                       : STDERR_FILENO;
  return ::isatty(fd) == 1;
}

void CatchStopRequests() {
  if (g_notice_pipe[0] < 0 && ::pipe2(g_notice_pipe, O_CLOEXEC) == 0) {
    // The write end must never block the handler.
    ::fcntl(g_notice_pipe[1], F_SETFL, O_NONBLOCK);
    std::thread(NoticeLoop).detach();
  }
  struct sigaction action = {};
  action.sa_handler = OnStopRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int StopRequests() { return g_stop_requests.load(); }

void SetStopRequestNotice(std::function<void()> notice) {
  std::lock_guard<std::mutex> lock(g_notice_mutex);
  g_notice = std::move(notice);
}

void SetExitOnStopRequest(int code) { g_exit_code_on_stop.store(code); }

}  // namespace platform
