// Signed patch information: when the launcher's configuration block asks for
// it, a downloaded patch information file is used only with a valid FILE.sig
// from the running launcher's own signer, and only when its serial is not
// below the highest one this installation has accepted (no rollback to an
// old, validly signed file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  kAccepted,    // signed by the launcher's signer, serial not below the recorded
  kNotTrusted,  // no signature, a broken one, another signer, or an unsigned launcher
  kOutdated,    // validly signed, but its serial is missing or below the recorded one
};

// The serial rule for a file whose signature holds: kAccepted with `*serial`
// set when `serial_text` is a serial not below `recorded_text` (a recorded
// text that isn't a serial counts as 0), kOutdated otherwise.
PatchInfoVerdict CheckSerial(std::string_view serial_text, std::string_view recorded_text,
                             uint64_t* serial);

// The whole check of a downloaded patch information file at `info_path`
// with its signature at `sig_path`: the signature must hold and its signer
// be the signer of `reference_program`, then the serial of section
// "version" must pass CheckSerial. Any thread.
PatchInfoVerdict CheckPatchInfo(const std::string& info_path, const std::string& sig_path,
                                const std::string& reference_program,
                                std::string_view recorded_text, uint64_t* serial);

// The signatures' mirror list for a patch information mirror list: ".sig"
// added to every mirror's address, before a "?" when it has a query, so
// that each mirror's signature lies beside its file.
std::string SignatureUrlList(std::string_view url_list);

// The step after the patch information file has been downloaded. Without
// the requirement it accepts at once. With it, it fetches the signature
// from the same mirrors and checks the pair; an accepted file's serial is
// recorded in version.ini when it is higher than the one there. A refused
// file and its signature are deleted and a Retry/Cancel box is shown
// ("PatchInfoNotTrusted" or "PatchInfoOutdated"): Retry fetches both again,
// Cancel ends the process. Returns false when the worker must end (a
// download abandoned or the stop request seen). Worker thread.
bool AcceptPatchInformation(Process& process);

}  // namespace engine
