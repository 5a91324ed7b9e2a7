// launcher-tool: the operators' tool for the launcher program itself
// (configuration block, signing keys, signatures).
#include <cstdio>
#include <cstring>

#include "platform/fault.h"
#include "tools/launcher_tool/arguments.h"
#include "tools/launcher_tool/config_commands.h"
#include "tools/launcher_tool/key_commands.h"
#include "tools/launcher_tool/sign_commands.h"

namespace {

// One subcommand: its synopsis (the words after "launcher-tool") and what it
// does. A new subcommand adds a row here and its runner in the dispatch.
struct Command {
  const char* name;
  const char* synopsis;
  const char* description;
};

constexpr Command kCommands[] = {
    {"embed-config", "embed-config PROGRAM INI [-o OUT]",
     "Append the configuration block made from INI (a launcher.ini-style\n"
     "file, section [Launcher], keys PatchInfo, URL, ManualURL, ServerInfo,\n"
     "NewLauncher, NewDownloader, SignedPatchInfo=1 to require signed\n"
     "patch information, SignerKeys=HEX,... (up to four trusted public\n"
     "keys), Channel=NAME, AllowPlainPage=1, HealAcross=1 to heal instead\n"
     "of patching when that is fewer bytes) to PROGRAM, or write the\n"
     "result to OUT.\n"
     "A block that is there already is replaced. Embed before signing.\n"},
    {"show-config", "show-config PROGRAM", "Print PROGRAM's configuration block as text.\n"},
    {"keygen", "keygen KEYFILE",
     "Make a signing key pair: the private key goes to KEYFILE (owner only),\n"
     "the public key is printed.\n"},
    {"sign", "sign PROGRAM KEYFILE",
     "Append a signature made with KEYFILE to PROGRAM (replacing one).\n"},
    {"verify", "verify PROGRAM [--signer OTHER]",
     "Exit 0 when PROGRAM's signature holds (and, with --signer, when\n"
     "OTHER's signer made it).\n"},
    {"sign-file",
     "sign-file FILE --key KEYFILE [--role patch-info|server-info|manifest]\n"
     "          [--channel NAME] [--no-expiry] [--legacy]",
     "Write FILE.sig, the signature of a data file for its role (default\n"
     "patch-info) and channel, which a launcher whose configuration block\n"
     "says SignedPatchInfo=1 requires (sign after every change of FILE).\n"
     "Patch information needs expires= (or --no-expiry) and SHA-256\n"
     "digests. --legacy writes the older record that binds no role.\n"},
    {"verify-file", "verify-file FILE [--signer PROGRAM] [--role ROLE] [--channel NAME]",
     "Exit 0 when FILE.sig holds for FILE, role and channel (and, with\n"
     "--signer, when a key PROGRAM trusts made it).\n"},
    {"keys", "keys list|add|remove PROGRAM [KEY]",
     "Show or change the trusted signer keys (SignerKeys) of PROGRAM's\n"
     "configuration block; sign PROGRAM again afterwards.\n"},
};

constexpr char kTail[] =
    "\n"
    "A file name that starts with '-' goes after --, or as ./NAME.\n"
    "'launcher-tool COMMAND --help' shows one command's usage.\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

// Writes `text` with every line indented by `indent` spaces.
void PutIndented(const char* text, int indent, FILE* out) {
  for (const char* line = text; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
    std::fprintf(out, "%*s%.*s\n", indent, "", static_cast<int>(length), line);
    line += length + (end ? 1 : 0);
  }
}

void PutHelp(FILE* out) {
  std::fputs("usage: launcher-tool COMMAND [ARGUMENTS]\n\nCommands:\n", out);
  for (const Command& c : kCommands) {
    std::fprintf(out, "  %s\n", c.synopsis);
    PutIndented(c.description, 6, out);
  }
  std::fputs(kTail, out);
}

const Command* FindCommand(const char* name) {
  for (const Command& c : kCommands) {
    if (std::strcmp(c.name, name) == 0) return &c;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  platform::LoadFaultPlanFromEnvironment();
  if (argc < 2) {
    PutHelp(stderr);
    return 2;
  }
  const char* command = argv[1];
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 ||
      std::strcmp(command, "help") == 0) {
    PutHelp(stdout);
    return 0;
  }
  const Command* known = FindCommand(command);
  if (known != nullptr && tools::AsksForHelp(argc, argv, 2)) {
    std::printf("usage: launcher-tool %s\n", known->synopsis);
    PutIndented(known->description, 2, stdout);
    return 0;
  }
  if (tools::IsConfigCommand(command)) return tools::RunConfigCommand(argc - 1, argv + 1);
  if (tools::IsSignCommand(command)) return tools::RunSignCommand(argc - 1, argv + 1);
  if (tools::IsKeyCommand(command)) return tools::RunKeyCommand(argc - 1, argv + 1);
  std::fprintf(stderr, "launcher-tool: unknown command: %s\n\n", command);
  PutHelp(stderr);
  return 2;
}
