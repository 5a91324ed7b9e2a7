// launcher-tool: the operators' tool for the launcher program itself
// (configuration block, signing keys, signatures).
#include <cstdio>
#include <cstring>

#include "platform/fault.h"
#include "tools/launcher_tool/config_commands.h"
#include "tools/launcher_tool/key_commands.h"
#include "tools/launcher_tool/sign_commands.h"

namespace {

constexpr char kHelp[] =
    "usage: launcher-tool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  embed-config PROGRAM INI [-o OUT]\n"
    "      Append the configuration block made from INI (a launcher.ini-style\n"
    "      file, section [Launcher], keys PatchInfo, URL, ManualURL, ServerInfo,\n"
    "      NewLauncher, NewDownloader, SignedPatchInfo=1 to require signed\n"
    "      patch information, SignerKeys=HEX,... (up to four trusted public\n"
    "      keys), Channel=NAME, AllowPlainPage=1) to PROGRAM, or write the\n"
    "      result to OUT.\n"
    "      A block that is there already is replaced. Embed before signing.\n"
    "  show-config PROGRAM\n"
    "      Print PROGRAM's configuration block as text.\n"
    "  keygen KEYFILE\n"
    "      Make a signing key pair: the private key goes to KEYFILE (owner only),\n"
    "      the public key is printed.\n"
    "  sign PROGRAM KEYFILE\n"
    "      Append a signature made with KEYFILE to PROGRAM (replacing one).\n"
    "  verify PROGRAM [--signer OTHER]\n"
    "      Exit 0 when PROGRAM's signature holds (and, with --signer, when\n"
    "      OTHER's signer made it).\n"
    "  sign-file FILE --key KEYFILE [--role patch-info|server-info|manifest]\n"
    "            [--channel NAME] [--no-expiry] [--legacy]\n"
    "      Write FILE.sig, the signature of a data file for its role (default\n"
    "      patch-info) and channel, which a launcher whose configuration block\n"
    "      says SignedPatchInfo=1 requires (sign after every change of FILE).\n"
    "      Patch information needs expires= (or --no-expiry) and SHA-256\n"
    "      digests. --legacy writes the older record that binds no role.\n"
    "  verify-file FILE [--signer PROGRAM] [--role ROLE] [--channel NAME]\n"
    "      Exit 0 when FILE.sig holds for FILE, role and channel (and, with\n"
    "      --signer, when a key PROGRAM trusts made it).\n"
    "  keys list|add|remove PROGRAM [KEY]\n"
    "      Show or change the trusted signer keys (SignerKeys) of PROGRAM's\n"
    "      configuration block; sign PROGRAM again afterwards.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

}  // namespace

int main(int argc, char** argv) {
  platform::LoadFaultPlanFromEnvironment();
  if (argc < 2) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  const char* command = argv[1];
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 ||
      std::strcmp(command, "help") == 0) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (tools::IsConfigCommand(command)) return tools::RunConfigCommand(argc - 1, argv + 1);
  if (tools::IsSignCommand(command)) return tools::RunSignCommand(argc - 1, argv + 1);
  if (tools::IsKeyCommand(command)) return tools::RunKeyCommand(argc - 1, argv + 1);
  std::fprintf(stderr, "launcher-tool: unknown command: %s\n\n", command);
  std::fputs(kHelp, stderr);
  return 2;
}
