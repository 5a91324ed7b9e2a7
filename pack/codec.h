// Codec: the process-wide service that turns compressed blocks back into
// their bytes (and, for the operators' tools, compresses them). A block has
// no header; method, stored and unpacked lengths come from its record.
//   1: stored, handled by the caller;  2, 3: one LZO1X-1 block;
//   4: one raw LZMA stream (lc 3, lp 0, pb 2, 16 MiB dictionary);
//   0 and 5..255: not decodable.
#pragma once

#include <cstdint>

namespace pack {

enum CodecMethod : int32_t {
  kMethodStored = 1,
  kMethodLzo = 2,
  kMethodLzoAlt = 3,
  kMethodLzma = 4,
};

// One request. The caller sets everything but output_length (set to the
// capacity) and success (set to false); RunCodec fills those two and, when
// compression doesn't pay, rewrites method to 1.
struct CodecJob {
  int32_t method = 0;
  int32_t direction = 0;  // 0 unpack, anything else pack
  const uint8_t* source = nullptr;
  uint8_t* destination = nullptr;
  uint32_t stored_length = 0;  // carried, not used
  uint32_t capacity = 0;
  uint32_t input_length = 0;
  uint32_t output_length = 0;
  bool success = false;
};

// Initialises the libraries and derives the five LZMA property bytes once;
// later calls change nothing. Any thread, not concurrently with RunCodec.
void InitCodec();
// Runs a job; never writes past destination + capacity nor reads past
// source + input_length. Methods other than 2, 3 and 4 leave the job as it
// is (success stays false). Runs InitCodec itself when nobody has.
// Unpacking succeeds only when the block decodes without error to exactly
// `capacity` bytes; output_length is the count produced either way, so a
// stream whose end marker comes before the capacity fails with the shorter
// length (the embedded configuration reads its text from it regardless).
// LZMA input left over after the capacity is reached is accepted; LZO input
// left over is not (-8). LZO failures are reported through ReportError as
// "MiniLzo decompression failed: <code>", a block that ends early with
// LZO_E_OUTPUT_NOT_CONSUMED (-12); LZMA failures show nothing.
// Packing (direction non-zero) writes one block of the method; when the
// block would be larger than the input, or doesn't fit the capacity, it
// stores the input as it is, sets method to 1 and output_length to
// input_length, and fails only when the input doesn't fit either.
void RunCodec(int32_t method, CodecJob* job);
// The five property bytes (5D 00 00 00 01) once InitCodec has run.
const uint8_t* LzmaProperties();

}  // namespace pack
