// Runs the built epktool as an operator would, through the shell.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

namespace epktool_testing {

struct Result {
  int status;
  std::string out;
};

// Runs epktool with `args` (quoted for the shell: test paths only) after
// the environment assignments `env`, and returns its exit status and
// standard output (with standard error when `with_errors`).
inline Result Epktool(const std::string& args, const std::string& env = "",
                      bool with_errors = false) {
  std::string command = env + " '" + testing_support::BinDir() + "/epktool' " + args +
                        (with_errors ? " 2>&1" : " 2>/dev/null");
  Result r{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) r.out.append(buffer, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace epktool_testing
