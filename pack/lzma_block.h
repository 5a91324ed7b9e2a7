// The one doorway to the LZMA SDK: raw LZMA streams decoded and encoded in
// one call. Only lzma_block.cc includes the SDK's headers, whose Types.h
// defines True and False and must not leak into the rest of the code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack::lzma_block {

constexpr size_t kPropertiesSize = 5;
// The SDK's result codes that callers look at.
constexpr int kOk = 0;
constexpr int kErrorInputEof = 6;
constexpr int kErrorOutputEof = 7;

// Writes the five property bytes of an encoder set to the SDK's level-5
// defaults. False (nothing written) when the SDK refuses the settings.
bool DeriveProperties(uint8_t properties[kPropertiesSize]);

// Decodes the raw stream `source` (no header) with `properties` into
// `destination`, stopping when *destination_length bytes are produced or at
// an end marker, whichever comes first (the SDK's finish-any mode). On
// return *destination_length is the count produced. Returns kOk or the SDK's
// error code; input that runs out before either end is kErrorInputEof, so is
// a source shorter than 5 bytes. Never writes past the given length nor
// reads past `source_length`. Any thread.
int Decode(const uint8_t properties[kPropertiesSize], const uint8_t* source, size_t source_length,
           uint8_t* destination, size_t* destination_length);

// Encodes `source` with the level-5 defaults (the dictionary reduced to the
// input's size, which any decoder with the 16 MiB dictionary reads) and no
// end marker into at most *destination_length bytes; on kOk sets it to the
// encoded length. kErrorOutputEof when the result does not fit. Any thread.
int Encode(const uint8_t* source, size_t source_length, uint8_t* destination,
           size_t* destination_length);

}  // namespace pack::lzma_block
