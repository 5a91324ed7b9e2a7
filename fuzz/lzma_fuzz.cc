// libFuzzer target: raw LZMA streams of any length decoded through RunCodec
// into output areas of any capacity. Input and output live in heap buffers of
// exactly their sizes so that AddressSanitizer (the SDK is built with it)
// sees any access past either end. Input: three bytes of capacity (at most
// 1 MiB), then the stream. Packing is left to the unit tests: the encoder's
// set-up would take most of each run here.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "pack/codec.h"
#include "platform/message_box.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Nothing here reports, but a stray box must never wait or end the run.
  platform::SetBoxHandler([](std::string_view, std::string_view, platform::Buttons,
                             const void*) { return platform::Answer::kYes; });
  pack::InitCodec();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t capacity = (data[0] | (data[1] << 8) | (data[2] << 16)) & 0xFFFFF;
  const size_t length = size - 3;
  std::unique_ptr<uint8_t[]> input(new uint8_t[length]);
  if (length > 0) std::memcpy(input.get(), data + 3, length);
  std::unique_ptr<uint8_t[]> output(new uint8_t[capacity]);

  pack::CodecJob job;
  job.method = pack::kMethodLzma;
  job.source = input.get();
  job.destination = output.get();
  job.stored_length = static_cast<uint32_t>(length);
  job.capacity = capacity;
  job.input_length = static_cast<uint32_t>(length);
  job.output_length = capacity;
  pack::RunCodec(pack::kMethodLzma, &job);
  // Success means exactly the capacity was produced; never more in any case.
  if (job.output_length > capacity || (job.success && job.output_length != capacity)) {
    __builtin_trap();
  }
  if (job.method != pack::kMethodLzma) __builtin_trap();
  return 0;
}
