// The digest check of a downloaded patch: the patch list's digest is an MD5
// (32 hexadecimal digits) or, where the operator gives one, a SHA-256 (64).
#pragma once

#include <string>

namespace engine {

// True when the file at `path` has the lower-case hexadecimal digest `hex`:
// 64 digits are its SHA-256, any other text is compared with its MD5 (so
// only 32 digits can match). False when the file can't be read or is empty.
// Reads the file in pieces; worker thread.
bool PatchDigestMatches(const std::string& path, const std::string& hex);

}  // namespace engine
