// Chooses the digest of a patch list item by its length and compares it with
// the downloaded file's, read from the file or fed by the download.
#include "engine/patch_digest.h"

namespace engine {

bool PatchDigestMatches(const std::string& path, const std::string& hex) {
  if (hex.size() == 2 * pack::kSha256Bytes) {
    uint8_t digest[pack::kSha256Bytes];
    return pack::Sha256File(path, digest) && pack::Sha256Hex(digest) == hex;
  }
  uint8_t digest[16];
  return pack::DigestFile(path, digest) && pack::DigestHex(digest) == hex;
}

PatchHasher::PatchHasher(const std::string& hex) : hex_(hex) {
  if (hex_.size() == 2 * pack::kSha256Bytes) sha256_ = std::make_unique<pack::Sha256>();
}

void PatchHasher::Restart() {
  bytes_ = 0;
  md5_.Init();
  // A SHA-256 context starts over only through Final.
  if (sha256_) sha256_ = std::make_unique<pack::Sha256>();
}

void PatchHasher::Add(const uint8_t* data, size_t length) {
  bytes_ += length;
  if (sha256_) {
    sha256_->Update(data, length);
  } else {
    md5_.Update(data, length);
  }
}

bool PatchHasher::Matches() {
  bool empty = bytes_ == 0;
  bool match;
  if (sha256_) {
    uint8_t digest[pack::kSha256Bytes];
    match = sha256_->Final(digest) && pack::Sha256Hex(digest) == hex_;
  } else {
    uint8_t digest[16];
    md5_.Final(digest);
    match = pack::DigestHex(digest) == hex_;
  }
  Restart();
  return match && !empty;
}

bool DownloadedPatchMatches(const net::HttpSocket& http, PatchHasher& hasher,
                            const std::string& hex) {
  return http.digest_complete() ? hasher.Matches() : PatchDigestMatches(http.local_path(), hex);
}

}  // namespace engine
