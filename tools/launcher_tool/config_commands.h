// The configuration subcommands of launcher-tool: embed-config appends the
// configuration block made from a launcher.ini-style file to a launcher
// program, show-config prints a program's block back as text.
#pragma once

namespace tools {

// True for "embed-config" and "show-config".
bool IsConfigCommand(const char* name);

// Runs one subcommand; argv[0] is its name. Returns the exit status: 0 on
// success, 1 on failure, 2 on a usage error. Messages go to standard error,
// the block's text to standard output.
int RunConfigCommand(int argc, char** argv);

}  // namespace tools
