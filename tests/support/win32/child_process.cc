// The tests' Linux peers (nginx, openssl) started from the Windows build
// under Wine. Wine starts a Linux program when asked to start one, but
// hands back no process to wait for or to end; so each program runs under
// a small shell script that records its process id and, at its end, its
// exit status in files that these calls watch.
#include "tests/support/child_process.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr int kRunLimitMs = 120000;

// What the shell is given literally.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line = Quoted(program);
  for (const std::string& a : arguments) line += " " + Quoted(a);
  return line;
}

// A folder of its own for one started program's script and files.
std::string NewRunFolder() {
  static std::mutex mutex;
  static int count = 0;
  std::lock_guard<std::mutex> guard(mutex);
  std::error_code ec;
  fs::path dir =
      fs::temp_directory_path(ec) /
      ("launcher-peer-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count));
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.generic_string();
}

// Starts `script` with the Linux shell; true when Wine started it.
bool StartScript(const std::string& folder, const std::string& script) {
  std::ofstream(folder + "/run.sh", std::ios::binary) << script;
  std::wstring line = L"/bin/sh ";
  std::string unix_script = PeerPath(folder + "/run.sh");
  line.append(unix_script.begin(), unix_script.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return false;
  }
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  if (info.hThread != nullptr) CloseHandle(info.hThread);
  return true;
}

// Lines that write `value` to `file` so that a reader sees all of it or
// nothing.
std::string Record(const std::string& folder, const std::string& file, const std::string& value) {
  std::string path = Quoted(PeerPath(folder + "/" + file));
  return "echo " + value + " >" + path + ".tmp && mv " + path + ".tmp " + path + "\n";
}

// Waits up to `timeout_ms` for `path` to hold a number, and returns it; -1
// when it doesn't.
int WaitForNumber(const std::string& path, int timeout_ms) {
  uint64_t start = platform::NowMs();
  while (platform::NowMs() - start < static_cast<uint64_t>(timeout_ms)) {
    std::string text = ReadFileOrEmpty(path);
    if (!text.empty()) return std::atoi(text.c_str());
    platform::SleepMs(10);
  }
  return -1;
}

std::mutex& RunsMutex() {
  static std::mutex mutex;
  return mutex;
}
// The folders of the programs running in the background, by id.
std::map<int, std::string>& Runs() {
  static std::map<int, std::string> runs;
  return runs;
}

std::string FolderOf(int id) {
  std::lock_guard<std::mutex> guard(RunsMutex());
  auto it = Runs().find(id);
  return it == Runs().end() ? std::string() : it->second;
}

}  // namespace

std::string PeerPath(const std::string& path) {
  using Convert = char*(CDECL*)(const wchar_t*);
  static Convert convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return path;
  std::wstring wide = fs::absolute(fs::u8path(path)).wstring();
  char* unix_path = convert(wide.c_str());
  if (unix_path == nullptr) return path;
  std::string out = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& stdout_file, const std::string& stderr_file) {
  std::string folder = NewRunFolder();
  std::string script = CommandLine(program, arguments) + " </dev/null";
  if (!stdout_file.empty()) script += " >" + Quoted(PeerPath(stdout_file));
  if (!stderr_file.empty()) script += " 2>" + Quoted(PeerPath(stderr_file));
  script += "\n" + Record(folder, "status", "$?");
  int status = StartScript(folder, script) ? WaitForNumber(folder + "/status", kRunLimitMs) : -1;
  std::error_code ec;
  fs::remove_all(folder, ec);
  return status;
}

int StartBackground(const std::string& program, const std::vector<std::string>& arguments) {
  std::string folder = NewRunFolder();
  std::string script = CommandLine(program, arguments) + " </dev/null >/dev/null 2>&1 &\n" +
                       Record(folder, "pid", "$!") + "wait $!\n" + Record(folder, "status", "$?");
  if (!StartScript(folder, script) || WaitForNumber(folder + "/pid", 10000) <= 0) return -1;
  static int next_id = 0;
  std::lock_guard<std::mutex> guard(RunsMutex());
  Runs()[++next_id] = folder;
  return next_id;
}

bool StillRunning(int id) {
  std::string folder = FolderOf(id);
  return !folder.empty() && ReadFileOrEmpty(folder + "/status").empty();
}

void EndBackground(int id, int grace_ms) {
  std::string folder = FolderOf(id);
  if (folder.empty()) return;
  std::string pid = std::to_string(std::atoi(ReadFileOrEmpty(folder + "/pid").c_str()));
  RunProgram("/bin/sh", {"-c", "kill -TERM " + pid});
  if (WaitForNumber(folder + "/status", grace_ms) < 0) {
    RunProgram("/bin/sh", {"-c", "kill -KILL " + pid});
    WaitForNumber(folder + "/status", 5000);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  std::lock_guard<std::mutex> guard(RunsMutex());
  Runs().erase(id);
}

}  // namespace testing_support
