// The codec: LZO1X blocks through liblzo2's output-checking decompressor and
// LZO1X-1 compressor, raw LZMA streams through the SDK (lzma_block.h).
#include "pack/codec.h"

#include <lzo/lzo1x.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "core/report_error.h"
#include "pack/lzma_block.h"

namespace pack {
namespace {

struct CodecState {
  std::once_flag once;
  int lzo_init_result = LZO_E_ERROR;
  uint8_t lzma_properties[lzma_block::kPropertiesSize] = {};
  bool lzma_ready = false;
};

CodecState& State() {
  static CodecState state;
  return state;
}

// An LZO failure has no system error of its own: the report shows none.
void Report(const char* format, int result) { core::ReportError(format, {result}); }

// LZO1X-1's worst case for `length` input bytes.
size_t LzoBound(size_t length) { return length + length / 16 + 64 + 3; }

// Every decode must fill the output area exactly: the record's unpacked
// length is what the caller goes on to use.
void DecodeLzo(CodecJob* job) {
  CodecState& state = State();
  int result = state.lzo_init_result;
  lzo_uint produced = 0;
  if (result == LZO_E_OK) {
    produced = job->capacity;
    result =
        lzo1x_decompress_safe(job->source, job->input_length, job->destination, &produced, nullptr);
    // A well-formed block that ends early leaves part of the area unwritten.
    if (result == LZO_E_OK && produced != job->capacity) result = LZO_E_OUTPUT_NOT_CONSUMED;
  }
  job->output_length = static_cast<uint32_t>(produced);
  job->success = result == LZO_E_OK;
  if (!job->success) Report("MiniLzo decompression failed: %d\n", result);
}

void DecodeLzma(CodecJob* job) {
  CodecState& state = State();
  job->output_length = job->capacity;
  if (!state.lzma_ready) {
    job->success = false;
    return;
  }
  size_t produced = job->capacity;
  int result = lzma_block::Decode(state.lzma_properties, job->source, job->input_length,
                                  job->destination, &produced);
  job->output_length = static_cast<uint32_t>(produced);
  job->success = result == lzma_block::kOk && produced == job->capacity;
}

// Keeps the input as it is (method 1) when packing doesn't pay or doesn't
// fit; fails only when the input itself doesn't fit.
void FallBackToStored(CodecJob* job) {
  if (job->input_length > job->capacity) {
    job->success = false;
    return;
  }
  if (job->input_length > 0) std::memmove(job->destination, job->source, job->input_length);
  job->method = kMethodStored;
  job->output_length = job->input_length;
  job->success = true;
}

void CompressLzo(CodecJob* job) {
  CodecState& state = State();
  int result = state.lzo_init_result;
  lzo_uint packed = 0;
  if (result == LZO_E_OK) {
    // lzo1x_1_compress has no output limit: a short area gets a scratch
    // buffer of the worst-case size and a copy when the result fits.
    std::unique_ptr<uint8_t[]> scratch;
    uint8_t* out = job->destination;
    if (job->capacity < LzoBound(job->input_length)) {
      scratch = std::make_unique_for_overwrite<uint8_t[]>(LzoBound(job->input_length));
      out = scratch.get();
    }
    // The compressor clears the part of its work memory that it reads; each
    // thread keeps its own for the next job.
    thread_local std::unique_ptr<uint8_t[]> work =
        std::make_unique_for_overwrite<uint8_t[]>(LZO1X_1_MEM_COMPRESS);
    result = lzo1x_1_compress(job->source, job->input_length, out, &packed, work.get());
    if (result == LZO_E_OK && packed <= job->input_length && packed <= job->capacity) {
      if (out != job->destination) std::memcpy(job->destination, out, packed);
      job->output_length = static_cast<uint32_t>(packed);
      job->success = true;
      return;
    }
  }
  if (result != LZO_E_OK) {
    job->success = false;
    Report("MiniLzo compression failed: %d\n", result);
    return;
  }
  FallBackToStored(job);
}

void CompressLzma(CodecJob* job) {
  size_t packed = job->capacity;
  int result = lzma_block::Encode(job->source, job->input_length, job->destination, &packed);
  if (result == lzma_block::kOk && packed <= job->input_length) {
    job->output_length = static_cast<uint32_t>(packed);
    job->success = true;
    return;
  }
  if (result != lzma_block::kOk && result != lzma_block::kErrorOutputEof) {
    job->success = false;
    return;
  }
  FallBackToStored(job);
}

}  // namespace

void InitCodec() {
  CodecState& state = State();
  std::call_once(state.once, [&state] {
    state.lzo_init_result = lzo_init();
    state.lzma_ready = lzma_block::DeriveProperties(state.lzma_properties);
  });
}

void RunCodec(int32_t method, CodecJob* job) {
  if (job == nullptr || method < kMethodLzo || method > kMethodLzma) return;
  if ((job->source == nullptr && job->input_length > 0) ||
      (job->destination == nullptr && job->capacity > 0)) {
    job->success = false;
    return;
  }
  InitCodec();
  if (job->direction == 0) {
    if (method == kMethodLzma) {
      DecodeLzma(job);
    } else {
      DecodeLzo(job);
    }
  } else if (method == kMethodLzma) {
    CompressLzma(job);
  } else {
    CompressLzo(job);
  }
}

const uint8_t* LzmaProperties() { return State().lzma_properties; }

}  // namespace pack
