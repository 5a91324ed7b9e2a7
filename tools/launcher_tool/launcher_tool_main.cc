// launcher-tool: the operators' tool for the launcher program itself
// (configuration block, signing keys, signatures).
#include <cstdio>
#include <cstring>

#include "platform/fault.h"
#include "tools/launcher_tool/config_commands.h"
#include "tools/launcher_tool/sign_commands.h"

namespace {

constexpr char kHelp[] =
    "usage: launcher-tool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  embed-config PROGRAM INI [-o OUT]\n"
    "      Append the configuration block made from INI (a launcher.ini-style\n"
    "      file, section [Launcher], keys PatchInfo, URL, ManualURL, ServerInfo,\n"
    "      NewLauncher, NewDownloader, and SignedPatchInfo=1 to require signed\n"
    "      patch information) to PROGRAM, or write the result to OUT.\n"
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
    "  sign-file FILE --key KEYFILE\n"
    "      Write FILE.sig, the signature of a data file such as the patch\n"
    "      information file, which a launcher whose configuration block says\n"
    "      SignedPatchInfo=1 requires (sign after every change of FILE).\n"
    "  verify-file FILE [--signer PROGRAM]\n"
    "      Exit 0 when FILE.sig holds for FILE (and, with --signer, when\n"
    "      PROGRAM's signer made it).\n"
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
  std::fprintf(stderr, "launcher-tool: unknown command: %s\n\n", command);
  std::fputs(kHelp, stderr);
  return 2;
}
