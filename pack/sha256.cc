// SHA-256 of files, fed from one bounded buffer that a file is read into
// piece by piece, and its text form.
#include "pack/sha256.h"

#include <algorithm>

#include "platform/file.h"

namespace pack {
namespace {

// The piece size of the MD5 path: it stays in the cache while hashed.
constexpr size_t kPieceBytes = size_t{1} << 20;

}  // namespace

bool Sha256FileInPieces(const std::string& path, uint8_t digest[kSha256Bytes], size_t piece_bytes) {
  if (path.empty()) return false;
  platform::File file =
      platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
  if (!file.valid()) return false;
  const size_t piece = std::max<size_t>(1, piece_bytes);
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(piece);
  Sha256 sha;
  uint64_t total = 0;
  for (;;) {
    const int64_t got = file.Read(buffer.get(), piece);
    if (got < 0) return false;
    if (got == 0) break;
    sha.Update(buffer.get(), static_cast<size_t>(got));
    total += static_cast<uint64_t>(got);
  }
  if (total == 0) return false;  // an empty file has no digest here
  return sha.Final(digest);
}

bool Sha256File(const std::string& path, uint8_t digest[kSha256Bytes]) {
  return Sha256FileInPieces(path, digest, kPieceBytes);
}

std::string Sha256Hex(const uint8_t digest[kSha256Bytes]) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(2 * kSha256Bytes, '0');
  for (size_t i = 0; i < kSha256Bytes; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return text;
}

std::string Sha256BytesHex(const void* data, size_t size) {
  Sha256 sha;
  sha.Update(data, size);
  uint8_t digest[kSha256Bytes];
  return sha.Final(digest) ? Sha256Hex(digest) : std::string();
}

}  // namespace pack
