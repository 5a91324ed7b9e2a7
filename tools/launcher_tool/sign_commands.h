// The signing subcommands of launcher-tool: keygen, sign and verify, through
// which operators make a key pair, sign the launcher and downloader programs
// and patch information files they publish, and check them before publishing.
#pragma once

namespace tools {

// True for "keygen", "sign", "verify", "sign-file" and "verify-file".
bool IsSignCommand(const char* name);

// Runs one subcommand. argv[0] is the subcommand's name, the rest its
// arguments:
//   keygen KEYFILE                  new key pair; the private key goes to a
//                                   new file readable by its owner only, the
//                                   public key is printed
//   sign PROGRAM KEYFILE            appends the signature trailer (replacing
//                                   one that is there)
//   verify PROGRAM [--signer OTHER] checks the trailer, and with --signer
//                                   that OTHER's signer made it
//   sign-file FILE --key KEYFILE    writes FILE.sig, the detached signature
//                                   of a data file (patch information)
//   verify-file FILE [--signer PROGRAM]
//                                   checks FILE.sig against FILE, and with
//                                   --signer that PROGRAM's signer made it
// Returns the exit status: 0 on success (for verify: the signature holds),
// 1 on failure, 2 on a usage error. Messages go to standard error, results
// to standard output. The private key is never printed.
int RunSignCommand(int argc, char** argv);

}  // namespace tools
