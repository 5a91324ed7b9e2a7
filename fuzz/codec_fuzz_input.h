// Shared by the codec fuzz targets: their set-up, and each input split into
// a heap copy of the block and an output area, both of exactly their sizes
// so that AddressSanitizer sees any access past either end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "pack/codec.h"
#include "platform/message_box.h"

namespace codec_fuzz {

// Answers every box Yes (a report must never wait for an answer or end the
// run) and initialises the codecs.
inline void Initialize() {
  platform::SetBoxHandler([](std::string_view, std::string_view, platform::Buttons, const void*) {
    return platform::Answer::kYes;
  });
  pack::InitCodec();
}

// An input after its leading bytes: three bytes of output capacity (at most
// 1 MiB), then the block.
struct Input {
  std::unique_ptr<uint8_t[]> block;
  size_t length = 0;
  std::unique_ptr<uint8_t[]> output;
  uint32_t capacity = 0;
};

// Splits `data` (at least three bytes) into the capacity and the block.
inline Input Split(const uint8_t* data, size_t size) {
  Input in;
  in.capacity = (data[0] | (data[1] << 8) | (data[2] << 16)) & 0xFFFFF;
  in.length = size - 3;
  in.block.reset(new uint8_t[in.length]);
  if (in.length > 0) std::memcpy(in.block.get(), data + 3, in.length);
  in.output.reset(new uint8_t[in.capacity]);
  return in;
}

// A job that runs `method` over `in`'s block into its output area.
inline pack::CodecJob JobFor(int32_t method, const Input& in) {
  pack::CodecJob job;
  job.method = method;
  job.source = in.block.get();
  job.destination = in.output.get();
  job.stored_length = static_cast<uint32_t>(in.length);
  job.capacity = in.capacity;
  job.input_length = static_cast<uint32_t>(in.length);
  job.output_length = in.capacity;
  return job;
}

}  // namespace codec_fuzz
