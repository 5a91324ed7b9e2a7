// Calls into the LZMA SDK, compiled from Debian's lzma-dev sources into the
// static library lzma_sdk. The SDK allocates through the allocator below.
#include "pack/lzma_block.h"

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

#include <cstdlib>

namespace pack::lzma_block {
namespace {

void* SdkAlloc(void* /*self*/, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void SdkFree(void* /*self*/, void* address) { std::free(address); }

ISzAlloc g_allocator = {SdkAlloc, SdkFree};

// The SDK's level-5 defaults: 16 MiB dictionary, lc 3, lp 0, pb 2, normal
// algorithm, 32 fast bytes, bt4, 32 cycles, no end marker.
CLzmaEncProps LevelFiveProps() {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 5;
  props.writeEndMark = 0;
  return props;
}

}  // namespace

bool DeriveProperties(uint8_t properties[kPropertiesSize]) {
  CLzmaEncHandle encoder = LzmaEnc_Create(&g_allocator);
  if (encoder == nullptr) return false;
  CLzmaEncProps props = LevelFiveProps();
  Byte written[LZMA_PROPS_SIZE];
  SizeT size = sizeof(written);
  bool ok = LzmaEnc_SetProps(encoder, &props) == SZ_OK &&
            LzmaEnc_WriteProperties(encoder, written, &size) == SZ_OK && size == kPropertiesSize;
  LzmaEnc_Destroy(encoder, &g_allocator, &g_allocator);
  if (!ok) return false;
  for (size_t i = 0; i < kPropertiesSize; ++i) properties[i] = written[i];
  return true;
}

int Decode(const uint8_t properties[kPropertiesSize], const uint8_t* source, size_t source_length,
           uint8_t* destination, size_t* destination_length) {
  SizeT in_length = source_length;
  SizeT out_length = *destination_length;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  SRes result = LzmaDecode(destination, &out_length, source, &in_length, properties,
                           LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &g_allocator);
  *destination_length = out_length;
  return result;
}

int Encode(const uint8_t* source, size_t source_length, uint8_t* destination,
           size_t* destination_length) {
  CLzmaEncProps props = LevelFiveProps();
  // Small inputs need no 16 MiB match finder; the stream stays readable by
  // a decoder set to the full dictionary.
  props.reduceSize = source_length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(source_length);
  Byte written[LZMA_PROPS_SIZE];
  SizeT props_size = sizeof(written);
  SizeT out_length = *destination_length;
  SRes result = LzmaEncode(destination, &out_length, source, source_length, &props, written,
                           &props_size, 0, nullptr, &g_allocator, &g_allocator);
  if (result == SZ_OK) *destination_length = out_length;
  return result;
}

}  // namespace pack::lzma_block
