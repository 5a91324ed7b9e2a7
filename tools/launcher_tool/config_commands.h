// The configuration subcommands of launcher-tool: embed-config appends the
// configuration block made from a launcher.ini-style file to a launcher
// program, show-config prints a program's block back as text.
#pragma once

#include <string>

namespace tools {

// True for "embed-config" and "show-config".
bool IsConfigCommand(const char* name);

// Runs one subcommand; argv[0] is its name. Returns the exit status: 0 on
// success, 1 on failure, 2 on a usage error. Messages go to standard error,
// the block's text to standard output.
int RunConfigCommand(int argc, char** argv);

// Appends (or replaces) the configuration block made from `ini` (a
// launcher.ini-style text, UTF-8 or UTF-16LE; `ini_name` names it in
// messages) to the program at `program_path`, writing the result to
// `out_path`. Refuses a malformed SignerKeys, or one that leaves out the
// key of the program's valid signature trailer. Returns the exit status.
int EmbedText(const std::string& program_path, const std::string& out_path,
              const std::string& ini, const std::string& ini_name);

// The program's configuration block as UTF-8 text; false (said on standard
// error) when it can't be read or holds none.
bool ReadBlockText(const std::string& program_path, std::string* utf8);

}  // namespace tools
