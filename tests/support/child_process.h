// Running programs as child processes in tests: start one without a shell,
// run one to its end with its output in files, and wait for one with a time
// limit.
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

}  // namespace testing_support
