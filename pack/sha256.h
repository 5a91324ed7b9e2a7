// SHA-256 over files read in pieces, as the MD5 path reads them,
// or over bytes in memory, and its text of 64 lower-case digits: the strong
// digest that a patch list item may carry instead of an MD5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sha256.h"

namespace pack {

inline constexpr size_t kSha256Bytes = platform::kSha256Bytes;

// One digest in progress (see platform/sha256.h).
using Sha256 = platform::Sha256;

// The digest of a whole file, read in 1 MiB pieces through platform::File.
// False (output untouched) when the path is empty, the file can't be opened
// or read, or it is empty (as the MD5 file digest). Memory used is bounded
// whatever the file's size.
bool Sha256File(const std::string& path, uint8_t digest[kSha256Bytes]);
// The same with pieces of `piece_bytes` (at least 1); for tests.
bool Sha256FileInPieces(const std::string& path, uint8_t digest[kSha256Bytes], size_t piece_bytes);
// 64 lower-case hexadecimal digits.
std::string Sha256Hex(const uint8_t digest[kSha256Bytes]);
// The digest of bytes in memory, as text ("" should the library fail).
std::string Sha256BytesHex(const void* data, size_t size);

}  // namespace pack
