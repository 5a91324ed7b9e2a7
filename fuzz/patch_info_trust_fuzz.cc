// Fuzzes what a hostile server controls of signed patch information: the
// .sig record, the patch information file and its serial, and (for the
// serial rule) the recorded serial. Half of the inputs are signed for real
// with a key made at start, so the serial check behind a valid signature is
// reached too. Nothing crashes, and nothing is accepted unless its signature
// holds and its serial is not below the recorded one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/patch_info_trust.h"
#include "engine/profile.h"
#include "fuzz/scratch.h"
#include "platform/file.h"
#include "platform/process.h"
#include "engine/small_fetch.h"
#include "platform/file_signature.h"
#include "platform/signature.h"

namespace {

const platform::SignatureScope kScope{platform::kRolePatchInfo, ""};


struct Setup {
  std::string dir, key, launcher, info, sig;
};

void WriteOrDie(const std::string& path, const void* data, size_t size) {
  platform::File file =
      platform::OpenFile(path, platform::Access::kWrite, platform::Disposition::kCreateAlways);
  if (!file.valid() || file.Write(data, size) != static_cast<int64_t>(size)) std::abort();
}

// A folder per fuzzing process with a key and a launcher signed with it.
const Setup& Files() {
  static const Setup setup = [] {
    Setup s;
    // Signing replaces FILE.sig with a flush: the scratch folder lies on a
    // memory file system, which keeps that from timing the disk.
    s.dir = fuzz_support::ScratchDir("patch-info-trust-fuzz").string();
    s.key = s.dir + "/key.pem";
    s.launcher = s.dir + "/launcher";
    s.info = s.dir + "/patchinfo.ini";
    s.sig = s.info + ".sig";
    platform::RemoveFile(s.key);
    platform::PublicKey key{};
    std::string error;
    WriteOrDie(s.launcher, "launcher", 8);
    if (!platform::GenerateSigningKey(s.key, &key, &error) ||
        !platform::SignProgramFile(s.launcher, s.key, &key, &error)) {
      std::abort();
    }
    return s;
  }();
  return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Setup& s = Files();
  if (size < 2) return 0;
  // Byte 0: whether to sign for real; byte 1: how many bytes of the rest are
  // the .sig (when not signing) and the recorded serial's text.
  const bool sign = data[0] & 1;
  const size_t split = data[1] <= size - 2 ? data[1] : size - 2;
  const uint8_t* head = data + 2;
  const uint8_t* rest = head + split;
  const size_t rest_size = size - 2 - split;
  std::string recorded(reinterpret_cast<const char*>(head), split);

  // A well-formed record is exactly one record's size with the file magic.
  platform::FileSignature parsed;
  if (platform::ParseFileSignature(head, split, &parsed) &&
      (split != platform::kFileSignatureSize ||
       std::string(reinterpret_cast<const char*>(head) + 104, 8) !=
           std::string(platform::kFileSignatureMagic, 8))) {
    std::abort();
  }

  WriteOrDie(s.info, rest, rest_size);
  if (sign) {
    platform::PublicKey key{};
    std::string error;
    if (!platform::SignFile(s.info, s.key, kScope, &key, &error)) std::abort();
  } else {
    WriteOrDie(s.sig, head, split);
  }
  engine::PatchInfoTrust trust;
  platform::PublicKey own{};
  if (platform::ProgramSignerKey(s.launcher, &own)) trust.keys = {own};
  engine::PatchInfoFacts facts;
  engine::PatchInfoVerdict verdict = engine::CheckPatchInfo(s.info, s.sig, trust, recorded, &facts);
  const uint64_t serial = facts.serial;
  bool trusted = platform::FileSignedByTrustedKey(s.info, s.sig, kScope, trust.keys);
  if (sign && !trusted) std::abort();  // a real signature must hold
  if (verdict == engine::PatchInfoVerdict::kAccepted) {
    if (!trusted) std::abort();
    uint64_t offered = 0, floor = 0;
    std::string text = engine::ReadProfileString(s.info, "version", engine::kPatchInfoSerialKey);
    if (!engine::ParseSerial(text, &offered) || offered != serial) std::abort();
    if (engine::ParseSerial(recorded, &floor) && offered < floor) std::abort();
  } else if (trusted && verdict == engine::PatchInfoVerdict::kNotTrusted &&
             rest_size <= engine::kMaxInformationFileBytes) {
    std::abort();
  }
  // The serial rule on its own, with the raw bytes as both texts.
  std::string offered_text(reinterpret_cast<const char*>(rest), rest_size);
  uint64_t a = 0, b = 0;
  if (engine::CheckSerial(offered_text, recorded, &a) == engine::PatchInfoVerdict::kAccepted &&
      (!engine::ParseSerial(offered_text, &b) || a != b)) {
    std::abort();
  }
  return 0;
}
