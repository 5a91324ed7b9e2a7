// The replacement mode of start-up: the second half of a self-update. A
// freshly downloaded launcher, started with "old path|pid|version[|text]",
// waits for the old launcher to end, copies itself over the old program
// file, records the version, starts the replaced launcher and ends.
#pragma once

#include <string>
#include <vector>

namespace engine {

// Runs the replacement with the command-line tokens (three or more). Never
// returns: every path ends the process at once.
[[noreturn]] void RunReplacement(const std::vector<std::string>& tokens);

}  // namespace engine
