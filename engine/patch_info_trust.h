// Signed patch information: when the launcher's configuration block asks for
// it, a downloaded patch information file is used only with a valid FILE.sig
// for its role and the block's channel by a trusted signer key, only when
// its serial is not below the highest one this installation has accepted
// (no rollback to an old, validly signed file), its expiry has not passed
// (no freeze on an old file) and every patch it names has a SHA-256 digest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ed25519.h"

namespace engine {

class Process;

// The key of the configuration block that turns the requirement on (a value
// starting with "1"). launcher.ini can't set it.
inline constexpr char kSignedPatchInfoKey[] = "SignedPatchInfo";
// The key of section "version" of the patch information file that carries
// its serial.
inline constexpr char kPatchInfoSerialKey[] = "serial";
// The key of section "version" of version.ini that records the highest
// serial accepted.
inline constexpr char kAcceptedSerialKey[] = "PatchInfoSerial";

// Reads a serial: decimal digits only (1 to 20 of them, blanks around them
// dropped) within the range of 64 bits. False for anything else.
bool ParseSerial(std::string_view text, uint64_t* serial);

enum class PatchInfoVerdict {
  kAccepted,    // all the rules below hold
  kNotTrusted,  // no signature, a broken one, another role or channel, an untrusted signer
  kOutdated,    // validly signed, but its serial is missing or below the recorded one
  kExpired,     // validly signed, but past its expiry (or an expiry that isn't a time)
  kClockWrong,  // validly signed with an expiry, but this computer's clock is before the build
  kWeakDigest,  // validly signed, but a patch is named by MD5 or by no digest
};

// The serial rule for a file whose signature holds: kAccepted with `*serial`
// set when `serial_text` is a serial not below `recorded_text` (a recorded
// text that isn't a serial counts as 0), kOutdated otherwise.
PatchInfoVerdict CheckSerial(std::string_view serial_text, std::string_view recorded_text,
                             uint64_t* serial);

// What the check of a patch information file is measured against.
struct PatchInfoTrust {
  std::vector<platform::PublicKey> keys;  // trusted signers; empty trusts nobody
  std::string channel;                    // the block's Channel
  int64_t now_seconds = 0;                // the clock, UTC
  int64_t build_seconds = 0;              // when the launcher was built, UTC
};

// What the check found out, for the record and the messages.
struct PatchInfoFacts {
  uint64_t serial = 0;  // set for kAccepted
  std::string expires;  // the file's expires= text
};

// The whole check of a downloaded patch information file at `info_path`
// with its signature at `sig_path`: the signature (role "patch
// information", `trust.channel`) by one of `trust.keys`, then the serial
// against `recorded_text`, the digests, the expiry. Any thread.
PatchInfoVerdict CheckPatchInfo(const std::string& info_path, const std::string& sig_path,
                                const PatchInfoTrust& trust, std::string_view recorded_text,
                                PatchInfoFacts* facts);

// The trust settings of a running engine: the trusted keys of its block
// and program, its channel, the clock now and the build day.
PatchInfoTrust TrustOf(const Process& process);

// The signatures' mirror list for a patch information mirror list: ".sig"
// added to every mirror's address, before a "?" when it has a query, so
// that each mirror's signature lies beside its file.
std::string SignatureUrlList(std::string_view url_list);

// The step after the patch information file has been downloaded. Without
// the requirement it accepts at once. With it, it fetches the signature
// (from the mirror that served the file first) and checks the pair; an
// accepted file's serial is recorded in version.ini when it is higher than
// the one there. A refused file and its signature are deleted and a
// Retry/Cancel box is shown ("PatchInfoNotTrusted", "PatchInfoOutdated",
// "PatchInfoExpired", "PatchInfoClockWrong", "PatchInfoWeakDigest"): Retry
// fetches both again, Cancel ends the process. Returns false when the worker
// must end (a download abandoned or the stop request seen). Worker thread.
bool AcceptPatchInformation(Process& process);

}  // namespace engine
