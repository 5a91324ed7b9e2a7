// The words after a launcher-tool subcommand's name, split into file names
// and options, so that no subcommand ever takes an option-looking word (a
// misspelt option, "--help") for a file name and writes to it.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace tools {

struct Arguments {
  // The words that are not options, in order.
  std::vector<std::string> files;
  // Each option given, with its value ("" for an option without one).
  std::map<std::string, std::string> options;

  // The value of `name`, or null when it was not given.
  const std::string* Option(const std::string& name) const;
};

// True when a word before "--" in argv[first..argc) is "-h" or "--help".
bool AsksForHelp(int argc, char** argv, int first);

// Splits argv[1..argc) (argv[0] is the subcommand's name). `value_options`
// take the next word as their value, `flag_options` take none. A word that
// starts with "-" (other than "-" itself) must be one of those; after "--"
// every word is a file name. False, with `error` saying why, for an
// unknown option, an option given twice, or a value option without a value
// (a following word that looks like an option is not taken as its value).
bool ParseArguments(int argc, char** argv, std::initializer_list<const char*> value_options,
                    std::initializer_list<const char*> flag_options, Arguments* out,
                    std::string* error);

// ParseArguments without flag options for a subcommand that takes exactly
// `file_count` file names. False on any usage error, which it has then
// explained on standard error ("launcher-tool: ..."); the caller prints its
// usage.
bool ParseCommand(int argc, char** argv, std::initializer_list<const char*> value_options,
                  size_t file_count, Arguments* out);

}  // namespace tools
