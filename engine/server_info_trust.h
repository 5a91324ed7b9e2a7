// The server information file (where the game connects) under signed patch
// information: fetched with its own signature (role "server information")
// and kept only when that verifies; otherwise the copy saved before stays.
#pragma once

#include <string>

namespace engine {

class Process;

// Fetches the server information file (at most 1 MiB) and its FILE.sig
// (from the mirror that served the file first), and when the signature
// holds for role "server information", the block's channel and a trusted
// key, replaces `copy_path` with it; the download and its signature are
// deleted either way. A missing, broken or foreign signature
// leaves `copy_path` as it was, deletes the download and tells the player
// ("ServerInfoNotTrusted", an OK box); the update goes on. Returns false
// only when the worker must end (the stop request). Worker thread.
bool FetchSignedServerInfo(Process& process, const std::string& copy_path);

}  // namespace engine
