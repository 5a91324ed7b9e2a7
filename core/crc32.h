// CRC-32 of IEEE 802.3, zlib and PNG (reflected polynomial 0xEDB88320,
// preset 0xFFFFFFFF, result complemented), computed by zlib. Behind the INI name
// hash and the archive's path hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

// CRC-32 of `size` bytes.
uint32_t Crc32(const void* data, size_t size);
// Continues a CRC: Crc32Update(Crc32(a), b) == Crc32(a + b).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

}  // namespace core
