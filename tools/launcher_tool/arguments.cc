// Argument splitting shared by launcher-tool's subcommands.
#include "tools/launcher_tool/arguments.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tools {
namespace {

bool LooksLikeOption(const char* word) { return word[0] == '-' && word[1] != '\0'; }

bool Contains(std::initializer_list<const char*> names, const char* word) {
  return std::any_of(names.begin(), names.end(),
                     [word](const char* name) { return std::strcmp(name, word) == 0; });
}

}  // namespace

const std::string* Arguments::Option(const std::string& name) const {
  auto it = options.find(name);
  return it == options.end() ? nullptr : &it->second;
}

bool AsksForHelp(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
  }
  return false;
}

bool ParseArguments(int argc, char** argv, std::initializer_list<const char*> value_options,
                    std::initializer_list<const char*> flag_options, Arguments* out,
                    std::string* error) {
  *out = Arguments();
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (only_files || !LooksLikeOption(word)) {
      out->files.push_back(word);
      continue;
    }
    if (std::strcmp(word, "--") == 0) {
      only_files = true;
      continue;
    }
    bool takes_value = Contains(value_options, word);
    if (!takes_value && !Contains(flag_options, word)) {
      *error = std::string("unknown option ") + word +
               " (a file whose name starts with '-' goes after --, or as ./NAME)";
      return false;
    }
    if (out->options.count(word) != 0) {
      *error = std::string(word) + " is given twice";
      return false;
    }
    std::string value;
    if (takes_value) {
      if (i + 1 >= argc || LooksLikeOption(argv[i + 1])) {
        *error = std::string(word) + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    out->options[word] = value;
  }
  return true;
}

bool ParseCommand(int argc, char** argv, std::initializer_list<const char*> value_options,
                  size_t file_count, Arguments* out) {
  std::string error;
  if (!ParseArguments(argc, argv, value_options, {}, out, &error)) {
    std::fprintf(stderr, "launcher-tool: %s\n", error.c_str());
    return false;
  }
  if (out->files.size() != file_count) {
    std::fprintf(stderr, "launcher-tool: %s takes %zu file name%s, not %zu\n", argv[0], file_count,
                 file_count == 1 ? "" : "s", out->files.size());
    return false;
  }
  return true;
}

}  // namespace tools
