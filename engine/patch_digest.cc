// Chooses the digest of a patch list item by its length and compares it with
// the downloaded file's.
#include "engine/patch_digest.h"

#include "pack/md5.h"
#include "pack/sha256.h"

namespace engine {

bool PatchDigestMatches(const std::string& path, const std::string& hex) {
  if (hex.size() == 2 * pack::kSha256Bytes) {
    uint8_t digest[pack::kSha256Bytes];
    return pack::Sha256File(path, digest) && pack::Sha256Hex(digest) == hex;
  }
  uint8_t digest[16];
  return pack::DigestFile(path, digest) && pack::DigestHex(digest) == hex;
}

}  // namespace engine
