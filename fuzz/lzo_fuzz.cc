// libFuzzer target: LZO1X blocks of any length into output areas of any
// capacity through RunCodec, both directions. Input and output live in heap
// buffers of exactly their sizes so that AddressSanitizer sees any access
// past either end (in our code; see CheckGuard for the library's). Input: a
// flags byte (bit 0 pack, bit 1 method 3), three bytes of capacity (at most
// 1 MiB), then the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/codec_fuzz_input.h"
#include "pack/codec.h"

namespace {

// liblzo2 is the system's library, built without AddressSanitizer: its own
// stores are not checked. So the same block is decoded again into an area
// followed by guard bytes, which must come back untouched, with the same
// outcome.
void CheckGuard(int32_t method, const uint8_t* input, size_t length, uint32_t capacity,
                const pack::CodecJob& first) {
  constexpr size_t kGuard = 64;
  std::unique_ptr<uint8_t[]> area(new uint8_t[capacity + kGuard]);
  std::memset(area.get() + capacity, 0xA5, kGuard);
  pack::CodecJob job;
  job.method = method;
  job.source = input;
  job.destination = area.get();
  job.capacity = capacity;
  job.input_length = static_cast<uint32_t>(length);
  job.output_length = capacity;
  pack::RunCodec(method, &job);
  for (size_t i = 0; i < kGuard; ++i) {
    if (area[capacity + i] != 0xA5) __builtin_trap();
  }
  if (job.success != first.success || job.output_length != first.output_length) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  codec_fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const bool packing = data[0] & 1;
  const int32_t method = (data[0] & 2) ? pack::kMethodLzoAlt : pack::kMethodLzo;
  codec_fuzz::Input in = codec_fuzz::Split(data + 1, size - 1);
  const uint32_t capacity = in.capacity;
  const size_t length = in.length;
  const uint8_t* input = in.block.get();
  const uint8_t* output = in.output.get();

  pack::CodecJob job = codec_fuzz::JobFor(method, in);
  job.direction = packing ? 1 : 0;
  pack::RunCodec(method, &job);
  if (job.output_length > capacity) __builtin_trap();
  if (!packing) {
    CheckGuard(method, input, length, capacity, job);
    return 0;
  }
  if (!job.success) return 0;

  // A packed block must unpack to the input again.
  if (job.method == pack::kMethodStored) {
    if (job.output_length != length || (length > 0 && std::memcmp(output, input, length) != 0)) {
      __builtin_trap();
    }
    return 0;
  }
  std::unique_ptr<uint8_t[]> block(new uint8_t[job.output_length]);
  std::memcpy(block.get(), output, job.output_length);
  std::unique_ptr<uint8_t[]> back(new uint8_t[length]);
  pack::CodecJob unpack;
  unpack.method = method;
  unpack.source = block.get();
  unpack.destination = back.get();
  unpack.capacity = static_cast<uint32_t>(length);
  unpack.input_length = job.output_length;
  unpack.output_length = unpack.capacity;
  pack::RunCodec(method, &unpack);
  if (!unpack.success || (length > 0 && std::memcmp(back.get(), input, length) != 0)) {
    __builtin_trap();
  }
  return 0;
}
