// Child processes for tests.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "platform/clock.h"

namespace testing_support {
namespace {

// Points descriptor `target` at `path`, created or truncated.
void RedirectTo(const std::string& path, int target) {
  if (path.empty()) return;
  dup2(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), target);
}

}  // namespace

void ExecProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& stdout_file, const std::string& stderr_file) {
  pid_t pid = fork();
  if (pid == 0) {
    RedirectTo(stdout_file, 1);
    RedirectTo(stderr_file, 2);
    ExecProgram(program, arguments);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int WaitForChild(pid_t pid, int timeout_ms) {
  uint64_t start = platform::NowMs();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (platform::NowMs() - start > static_cast<uint64_t>(timeout_ms)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    platform::SleepMs(10);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int StartBackground(const std::string& program, const std::vector<std::string>& arguments) {
  pid_t pid = fork();
  if (pid == 0) {
    RedirectTo("/dev/null", 1);
    RedirectTo("/dev/null", 2);
    ExecProgram(program, arguments);
  }
  return pid > 0 ? static_cast<int>(pid) : -1;
}

bool StillRunning(int id) { return waitpid(id, nullptr, WNOHANG) == 0; }

void EndBackground(int id, int grace_ms) {
  kill(id, SIGTERM);
  uint64_t start = platform::NowMs();
  while (waitpid(id, nullptr, WNOHANG) == 0) {
    if (platform::NowMs() - start > static_cast<uint64_t>(grace_ms)) {
      kill(id, SIGKILL);
      waitpid(id, nullptr, 0);
      return;
    }
    platform::SleepMs(10);
  }
}

std::string PeerPath(const std::string& path) { return path; }

}  // namespace testing_support
