// The pieces of the self-update that both halves share and that tests drive
// on their own: the command line that hands over to a new launcher, and the
// copy of the new program over the old one with its retry and its box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ed25519.h"

namespace engine {

// How long the replacement retries a failed copy before it asks.
constexpr uint64_t kReplaceRetryMs = 180000;

// "old path|pid|version|passThrough": the command line that starts a new
// launcher in the replacement mode. An empty passThrough leaves the line
// ending in "|" (three tokens). A path or passThrough holding "|" goes in
// double quotes (CommandToken), so that splitting the line at "|" gives back
// exactly these tokens. "" when that can't be: a path, version or
// passThrough holding '"' (a quote only toggles quoting) or U+0000 (it ends
// the line), a version holding "|", or an empty version or path.
std::string ReplacementCommandLine(const std::string& launcherPath, uint32_t pid,
                                   const std::string& version, const std::string& passThrough);

// `token` as one item of a "|" list: in double quotes when it holds "|",
// as it stands otherwise.
std::string CommandToken(const std::string& token);

// A process id written in decimal, read as the C library's atoi reads it:
// leading blanks and a sign allowed, reading stops at the first non-digit,
// no digits give 0. Negative and overflowing values give 0 (no process).
uint32_t ParseProcessId(const std::string& text);

// Replaces the program file `target` with `size` bytes of `image` as a whole
// (temporary file in the same folder, flushed, renamed over it; the old
// file's mode bits are kept), so that a crash at any moment leaves the old
// program or the new one. Retries a failure for `retry_ms`, then asks
// Retry/Cancel ("CreateFileFailed", the path, "Reboot") at every further
// failure. True once replaced; false when the user cancelled.
bool ReplaceProgramImage(const std::string& target, const void* image, size_t size,
                         uint64_t retry_ms = kReplaceRetryMs);

// The program check of a downloaded program: its signature holds and its
// signer is one of the configuration block's SignerKeys (`trusted`), or the
// signer of `launcherProgram` (this program's own file when empty) when the
// block names none; the launcher's own signature must hold too. With
// `trust_none` (a malformed SignerKeys) nothing passes. A program that
// fails is deleted. True when it passed.
bool CheckDownloadedProgram(const std::string& program, const std::string& launcherProgram,
                            const std::vector<platform::PublicKey>& trusted = {},
                            bool trust_none = false);

// Makes a checked program file executable for its owner (keeping its other
// mode bits). False when the mode can't be set.
bool MakeExecutable(const std::string& program);

}  // namespace engine
