// launcher-tool keys list|add|remove: the trusted signer keys (SignerKeys)
// of a launcher program's configuration block, the way a key is rotated in
// and, in a later launcher, out.
#pragma once

namespace tools {

// True for "keys".
bool IsKeyCommand(const char* name);

// Runs "keys"; argv[0] is "keys":
//   keys list PROGRAM          prints the keys the program trusts, one a
//                              line (the block's list, or the key of the
//                              program's own trailer when it names none)
//   keys add PROGRAM KEY       adds a public key (64 hexadecimal digits)
//   keys remove PROGRAM KEY    removes one
// add and remove rewrite the block (the program must be signed again) and
// refuse a list of more than four keys, an empty list, and a list without
// the key of the program's valid trailer. Returns the exit status: 0 on
// success, 1 on failure, 2 on a usage error.
int RunKeyCommand(int argc, char** argv);

}  // namespace tools
