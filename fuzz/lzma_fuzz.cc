// libFuzzer target: raw LZMA streams of any length decoded through RunCodec
// into output areas of any capacity. Input and output live in heap buffers of
// exactly their sizes so that AddressSanitizer (the SDK is built with it)
// sees any access past either end. Input: three bytes of capacity (at most
// 1 MiB), then the stream. Packing is left to the unit tests: the encoder's
// set-up would take most of each run here.
#include <cstddef>
#include <cstdint>

#include "fuzz/codec_fuzz_input.h"
#include "pack/codec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  codec_fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  codec_fuzz::Input in = codec_fuzz::Split(data, size);
  const uint32_t capacity = in.capacity;
  pack::CodecJob job = codec_fuzz::JobFor(pack::kMethodLzma, in);
  pack::RunCodec(pack::kMethodLzma, &job);
  // Success means exactly the capacity was produced; never more in any case.
  if (job.output_length > capacity || (job.success && job.output_length != capacity)) {
    __builtin_trap();
  }
  if (job.method != pack::kMethodLzma) __builtin_trap();
  return 0;
}
