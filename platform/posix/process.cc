// Processes on POSIX: own path and id, starting programs without a shell
// (detached by a double fork), waiting for any process, ending at once.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/clock.h"
#include "platform/shared/trace_line.h"
#include "platform/trace.h"

namespace platform {
namespace {

// In the grandchild: changes folder and runs the program; reports an errno
// through `report_fd` when that fails.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& working_dir, int report_fd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) {
    int err = errno;
    (void)!::write(report_fd, &err, sizeof err);
    ::_exit(127);
  }
  ::execvp(program.c_str(), argv.data());
  int err = errno;
  (void)!::write(report_fd, &err, sizeof err);
  ::_exit(127);
}

}  // namespace

std::string OwnProgramPath() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "";
  return std::string(buffer.data(), static_cast<size_t>(n));
}

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

namespace {

// Forks twice (the program is never our child to reap) and runs `program`;
// true once its exec has succeeded. errno tells why it did not.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& working_dir) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    errno = err;
    return false;
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) ExecChild(program, arguments, working_dir, pipe_fds[1]);
    ::_exit(grandchild < 0 ? 127 : 0);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  do {
    n = ::read(pipe_fds[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(pipe_fds[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    errno = EAGAIN;  // the intermediate process could not fork
    return false;
  }
  if (n == static_cast<ssize_t>(sizeof err)) {
    errno = err;
    return false;
  }
  return true;
}

}  // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& working_dir, ShowMode /*show*/,
                  const std::string& command_line) {
  std::string traced_line = command_line.empty() ? JoinArguments(arguments) : command_line;
  bool started = StartDetached(program, arguments, working_dir);
  int error = errno;
  if (started) {
    Trace({"start", program, traced_line, working_dir});
  } else {
    Trace({"startfailed", program, traced_line, working_dir, std::strerror(error)});
  }
  errno = error;
  return started;
}

bool ProcessExists(uint32_t pid) {
  if (pid == 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  // A process that has ended but not been reaped yet counts as ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all;
  if (!std::getline(stat, all)) return false;
  size_t paren = all.rfind(')');
  if (paren == std::string::npos || paren + 2 >= all.size()) return true;
  char state = all[paren + 2];
  return state != 'Z' && state != 'X';
}

void WaitForProcess(uint32_t pid) {
  if (pid == 0) return;
  // Our own child can be reaped; any other process is watched.
  int status = 0;
  pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, 0);
  if (r == static_cast<pid_t>(pid)) return;
  while (ProcessExists(pid)) SleepMs(20);
}

void ExitNow(int code) {
  Trace({"exit", std::to_string(code)});
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

bool OpenInBrowser(const std::string& url) {
  std::string browser = GetEnv("LAUNCHER_BROWSER");
  if (browser.empty()) browser = "xdg-open";
  return StartProgram(browser, {url}, "", ShowMode::kNormal, url);
}

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace platform
