// Processes: this program's own path and id, starting programs without a
// shell, waiting for a process, ending at once, opening an address in the
// user's browser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Full path of this program's file, or "" when it can't be told.
std::string OwnProgramPath();
// This process's id.
uint32_t ProcessId();

enum class ShowMode { kNormal = 1, kMinimizedNoActivate = 7 };

// Starts `program` with `arguments` (argv[1...]) in `working_dir` ("" keeps
// this process's), without a shell, detached (its end is never waited for).
// True once the program runs. Then writes the trace line "start", program,
// command line, working folder; when it could not be started, the line
// "startfailed" with the same fields and the system's reason, and the
// thread's last error tells why. The command line traced is `command_line`
// when given, else the arguments joined by blanks.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& working_dir, ShowMode show = ShowMode::kNormal,
                  const std::string& command_line = "");

// Waits without a time limit until process `pid` has ended. Returns at once
// when no such process exists (or pid is 0).
void WaitForProcess(uint32_t pid);
// True when process `pid` exists.
bool ProcessExists(uint32_t pid);

// Ends the process at once: flushes the trace, writes the trace line "exit",
// then _exit(code). No destructor runs.
[[noreturn]] void ExitNow(int code);

// Opens `url` in the user's browser (xdg-open, an argument vector, never a
// shell); writes a "start" trace line. The program used can be replaced with
// the environment variable LAUNCHER_BROWSER (tests point it at a recorder).
bool OpenInBrowser(const std::string& url);

// The value of an environment variable, or "" when unset.
std::string GetEnv(const char* name);

}  // namespace platform
