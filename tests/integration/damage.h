// Damage done to an installation by the repair tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace heal_testing {

// Flips a bit of the byte just before the first `marker` in the file at
// `path`: in an archive, an item's area is its stored bytes followed by
// its name, so naming the item damages its last stored byte.
inline void FlipByteBefore(const std::string& path, const std::string& marker) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t at = bytes.find(marker);
  ASSERT_NE(at, std::string::npos);
  f.seekp(static_cast<std::streamoff>(at - 1));
  f.put(static_cast<char>(bytes[at - 1] ^ 0x40));
}

}  // namespace heal_testing
