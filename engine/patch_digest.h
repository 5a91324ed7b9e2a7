// The digest check of a downloaded patch: the patch list's digest is an MD5
// (32 hexadecimal digits) or, where the operator gives one, a SHA-256 (64).
// The check is made on the bytes as they are downloaded when it can be, and
// by reading the file when the file was found complete on disk.
#pragma once

#include <memory>
#include <string>

#include "net/http_socket.h"
#include "net/running_digest.h"
#include "pack/md5.h"
#include "pack/sha256.h"

namespace engine {

// True when the file at `path` has the lower-case hexadecimal digest `hex`:
// 64 digits are its SHA-256, any other text is compared with its MD5 (so
// only 32 digits can match). False when the file can't be read or is empty.
// Reads the file in pieces; worker thread.
bool PatchDigestMatches(const std::string& path, const std::string& hex);

// The digest of a patch list item computed as the download writes the file:
// SHA-256 for 64 digits, MD5 otherwise (the same choice as
// PatchDigestMatches). Given to HttpSocket::Download; read after Wait().
class PatchHasher : public net::RunningDigest {
 public:
  explicit PatchHasher(const std::string& hex);
  void Restart() override;
  void Add(const uint8_t* data, size_t length) override;
  // Finalises the digest of the bytes added and compares it with the hex
  // digest given; starts over afterwards. An empty file never matches (as
  // with PatchDigestMatches).
  bool Matches();

 private:
  std::string hex_;
  uint64_t bytes_ = 0;
  pack::Md5 md5_;
  std::unique_ptr<pack::Sha256> sha256_;
};

// The check of the file that `http`'s last download completed (after its
// Wait()), whose digest `hasher` was given to it: the digest fed by the
// download when it covers the whole file, otherwise the file read again.
bool DownloadedPatchMatches(const net::HttpSocket& http, PatchHasher& hasher,
                            const std::string& hex);

}  // namespace engine
