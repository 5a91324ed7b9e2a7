// Fuzzes the launcher's command lines: the "|" tokens of start-up (normal
// and replacement mode), the hand-over line that a self-update builds from
// the installation path, the published version and the player's
// pass-through text, and the process id read back from it. A hand-over line
// either gives back exactly the tokens it was made of or is refused; the
// replaced launcher's restart never turns a pass-through text into tokens
// of the replacement mode. Input: path, version and pass-through text
// separated by line feeds, then anything (also read as a whole command
// line and as a process id).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ini_table.h"
#include "engine/self_update.h"
#include "engine/startup.h"
#include "engine/version_check.h"

namespace {

std::vector<std::string> Fields(std::string_view input, size_t count) {
  std::vector<std::string> fields;
  while (fields.size() + 1 < count) {
    size_t lf = input.find('\n');
    if (lf == std::string_view::npos) break;
    fields.emplace_back(input.substr(0, lf));
    input.remove_prefix(lf + 1);
  }
  fields.emplace_back(input);
  fields.resize(count);
  return fields;
}

// A reference for the process id: the value of the leading digits (after
// blanks and a "+"), 0 for none, a "-" or more than 32 bits.
uint32_t ReferencePid(std::string_view text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  if (text[i] == '-') return 0;
  if (text[i] == '+') ++i;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(value);
}

bool Carriable(const std::string& path, const std::string& version, const std::string& text) {
  const std::string_view quote_or_zero("\"\0", 2);
  return !path.empty() && !version.empty() &&
         path.find_first_of(quote_or_zero) == std::string::npos &&
         version.find_first_of(quote_or_zero) == std::string::npos &&
         version.find('|') == std::string::npos &&
         text.find_first_of(quote_or_zero) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> f = Fields(input, 3);
  const std::string& path = f[0];
  const std::string& version = f[1];
  const std::string& text = f[2];
  const uint32_t pid = static_cast<uint32_t>(size * 2654435761u);

  // The hand-over line: exactly its tokens, or refused.
  std::string line = engine::ReplacementCommandLine(path, pid, version, text);
  if (line.empty() != !Carriable(path, version, text)) __builtin_trap();
  if (!line.empty()) {
    std::vector<std::string> tokens = core::SplitList(line, '|');
    std::vector<std::string> want = {path, std::to_string(pid), version};
    if (!text.empty()) want.push_back(text);
    if (tokens != want) __builtin_trap();
    if (engine::ParseProcessId(tokens[1]) != pid) __builtin_trap();
    if (tokens.size() > 3 &&
        engine::IsHiddenModeText(tokens[3]) != engine::IsHiddenModeText(text)) {
      __builtin_trap();
    }
  }
  // A published version that passes the check always makes a line.
  if (!version.empty() && engine::IsSafeVersion(version) && Carriable(path, "1", text) &&
      line.empty()) {
    __builtin_trap();
  }

  // The restart of the replaced launcher: its pass-through text is one
  // token of the normal mode, never a replacement line.
  if (!text.empty() && Carriable("p", "1", text)) {
    std::string restart = engine::CommandToken(text);
    const char* argv[] = {"launcher.x86_64", restart.c_str()};
    std::vector<std::string> tokens = core::SplitList(engine::JoinCommandLine(2, argv), '|');
    if (tokens != std::vector<std::string>{text}) __builtin_trap();
  }

  // The raw input as a whole command line and as a process id.
  std::string whole(input);
  const char* argv[] = {"launcher.x86_64", whole.c_str()};
  std::string joined = engine::JoinCommandLine(2, argv);
  for (const std::string& token : core::SplitList(joined, '|')) {
    if (token.empty() || token.find('"') != std::string::npos) __builtin_trap();
  }
  if (engine::ParseProcessId(whole) != ReferencePid(whole)) __builtin_trap();
  engine::ApplicationName(whole);
  return 0;
}
