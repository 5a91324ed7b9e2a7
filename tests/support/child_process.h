// Running programs as child processes in tests: start one without a shell,
// run one to its end with its output in files, and wait for one with a time
// limit. RunProgram, the background calls and PeerPath serve the Windows
// build too, where the programs are the Linux machine's own (nginx, openssl)
// started from under Wine.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

// Replaces the calling (forked child) process with `program` and
// `arguments`, no shell involved; ends it with status 127 when that fails.
[[noreturn]] void ExecProgram(const std::string& program,
                              const std::vector<std::string>& arguments);

// Runs `program` with `arguments` and waits for it to end. Its standard
// output goes to `stdout_file` and its standard error to `stderr_file` when
// given (each created or truncated), otherwise to this process's. Returns its
// exit status, or -1 when it did not exit normally.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& stdout_file = "", const std::string& stderr_file = "");

// Waits up to `timeout_ms` for the child `pid` to end. Returns its exit
// status, 128 + the signal's number when a signal ended it, or -1 when the
// time ran out (the child is killed and reaped then).
int WaitForChild(pid_t pid, int timeout_ms);

// Starts `program` with `arguments` in the background, its output
// discarded. Returns an id above 0, or -1 when it could not be started.
int StartBackground(const std::string& program, const std::vector<std::string>& arguments);
// True while the program of `id` runs (an ended one is reaped).
bool StillRunning(int id);
// Asks the program of `id` to end (SIGTERM), kills it when it hasn't after
// `grace_ms`, and reaps it.
void EndBackground(int id, int grace_ms);

// `path` (absolute) as the programs started here name it: the path itself
// on Linux, the Linux path behind a Windows one under Wine.
std::string PeerPath(const std::string& path);

}  // namespace testing_support
