// CRC-32 through zlib, whose table-sliced loop runs at memory speed and whose
// polynomial, preset and final complement are the ones promised here.
#include "core/crc32.h"

#include <zlib.h>

namespace core {

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
  // zlib answers 0 for a null buffer; nothing added leaves the CRC as it is.
  if (size == 0) return crc;
  return static_cast<uint32_t>(
      crc32_z(crc, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

uint32_t Crc32(const void* data, size_t size) { return Crc32Update(0, data, size); }

}  // namespace core
