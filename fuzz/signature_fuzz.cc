// Fuzzes the program-signature check with arbitrary files (a downloaded
// launcher or downloader comes from the server): no crash, no read past the
// file, and nothing without a sound trailer is ever accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scratch.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/signature.h"

namespace {

// One file per fuzzing process, rewritten for every input.
const std::string& InputPath() {
  static const std::string path = (fuzz_support::ScratchDir("signature-fuzz") / "program").string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  {
    platform::File file =
        platform::OpenFile(path, platform::Access::kWrite, platform::Disposition::kCreateAlways);
    if (!file.valid() || file.Write(data, size) != static_cast<int64_t>(size)) std::abort();
  }
  platform::PublicKey signer{};
  platform::SignatureState state = platform::VerifyProgramFile(path, &signer);
  if (size < platform::kSignatureTrailerSize && state != platform::SignatureState::kUnsigned) {
    std::abort();
  }
  int64_t buried = platform::FindBuriedTrailer(path);
  if (buried >= static_cast<int64_t>(size)) std::abort();
  // A file that is not validly signed is never accepted, even against itself.
  if (platform::SignedBySameSigner(path, path) != (state == platform::SignatureState::kValid)) {
    std::abort();
  }
  return 0;
}
