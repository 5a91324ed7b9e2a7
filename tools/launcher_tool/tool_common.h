// What launcher-tool's subcommands share: exit statuses and the way they
// complain on standard error.
#pragma once

#include <cstdio>
#include <string>

namespace tools {

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Outside texts (paths) are written with "%s", never used as formats.
inline void Complain(const std::string& text) {
  std::fprintf(stderr, "launcher-tool: %s\n", text.c_str());
}

}  // namespace tools
