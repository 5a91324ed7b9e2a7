// Decoding through RunCodec against the bare library call on the same block:
// LZMA (the SDK's LzmaDecode) and LZO1X (lzo1x_decompress_safe). The codec
// should cost no more than the call it wraps (target: within 2%). After the
// Google Benchmark runs, an interleaved A/B timing prints the ratios.
#include <benchmark/benchmark.h>
#include <lzma/LzmaDec.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "pack/codec.h"

namespace {

constexpr size_t kUnpackedBytes = 8 << 20;

void* BenchAlloc(void*, size_t size) { return std::malloc(size); }
void BenchFree(void*, void* address) { std::free(address); }
ISzAlloc g_alloc = {BenchAlloc, BenchFree};

// Compressible data with some noise, like game files: words and bytes.
std::vector<uint8_t> MakeData() {
  std::mt19937 generator(4242);
  static const char* const kWords[] = {"texture", "mesh",   "bone", "\x01\x02\x03\x04",
                                       "  ",      "<node>", "\n",   "0.000000"};
  std::vector<uint8_t> data;
  data.reserve(kUnpackedBytes);
  while (data.size() < kUnpackedBytes) {
    if (generator() % 10 == 0) {
      data.push_back(static_cast<uint8_t>(generator()));
    } else {
      for (const char* p = kWords[generator() % 8]; *p; ++p) data.push_back(*p);
    }
  }
  data.resize(kUnpackedBytes);
  return data;
}

struct Blocks {
  std::vector<uint8_t> data, lzma, lzo;
};

std::vector<uint8_t> Pack(int32_t method, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> block(data.size() + data.size() / 8 + 1024);
  pack::CodecJob job;
  job.method = method;
  job.direction = 1;
  job.source = data.data();
  job.destination = block.data();
  job.capacity = static_cast<uint32_t>(block.size());
  job.input_length = static_cast<uint32_t>(data.size());
  pack::RunCodec(method, &job);
  if (!job.success || job.method != method) {
    std::fprintf(stderr, "packing method %d failed\n", method);
    std::exit(1);
  }
  block.resize(job.output_length);
  return block;
}

const Blocks& TheBlocks() {
  static const Blocks blocks = [] {
    pack::InitCodec();
    Blocks b;
    b.data = MakeData();
    b.lzma = Pack(pack::kMethodLzma, b.data);
    b.lzo = Pack(pack::kMethodLzo, b.data);
    return b;
  }();
  return blocks;
}

bool ViaRunCodec(int32_t method, const std::vector<uint8_t>& block, std::vector<uint8_t>* out) {
  pack::CodecJob job;
  job.method = method;
  job.source = block.data();
  job.destination = out->data();
  job.stored_length = static_cast<uint32_t>(block.size());
  job.capacity = static_cast<uint32_t>(out->size());
  job.input_length = static_cast<uint32_t>(block.size());
  job.output_length = job.capacity;
  pack::RunCodec(method, &job);
  return job.success;
}

bool BareLzma(const std::vector<uint8_t>& block, std::vector<uint8_t>* out) {
  SizeT out_length = out->size();
  SizeT in_length = block.size();
  ELzmaStatus status;
  SRes result =
      LzmaDecode(out->data(), &out_length, block.data(), &in_length, pack::LzmaProperties(),
                 LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &g_alloc);
  return result == SZ_OK;
}

bool BareLzo(const std::vector<uint8_t>& block, std::vector<uint8_t>* out) {
  lzo_uint out_length = out->size();
  return lzo1x_decompress_safe(block.data(), block.size(), out->data(), &out_length, nullptr) ==
         LZO_E_OK;
}

template <typename Decode>
void RunDecode(benchmark::State& state, Decode decode) {
  const Blocks& b = TheBlocks();
  std::vector<uint8_t> out(b.data.size());
  for (auto _ : state) {
    if (!decode(b, &out)) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.data.size()));
}

void BM_LzmaRunCodec(benchmark::State& state) {
  RunDecode(state, [](const Blocks& b, std::vector<uint8_t>* out) {
    return ViaRunCodec(pack::kMethodLzma, b.lzma, out);
  });
}
void BM_LzmaBare(benchmark::State& state) {
  RunDecode(state,
            [](const Blocks& b, std::vector<uint8_t>* out) { return BareLzma(b.lzma, out); });
}
void BM_LzoRunCodec(benchmark::State& state) {
  RunDecode(state, [](const Blocks& b, std::vector<uint8_t>* out) {
    return ViaRunCodec(pack::kMethodLzo, b.lzo, out);
  });
}
void BM_LzoBare(benchmark::State& state) {
  RunDecode(state, [](const Blocks& b, std::vector<uint8_t>* out) { return BareLzo(b.lzo, out); });
}

BENCHMARK(BM_LzmaRunCodec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzoRunCodec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzoBare)->Unit(benchmark::kMillisecond);

// Alternates the two forms `rounds` times and compares their best times,
// which a noisy machine disturbs least.
template <typename A, typename B>
double BestTimeRatio(int rounds, A a, B b) {
  using Clock = std::chrono::steady_clock;
  double best_a = 1e30, best_b = 1e30;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    a();
    auto t1 = Clock::now();
    b();
    auto t2 = Clock::now();
    best_a = std::min(best_a, std::chrono::duration<double>(t1 - t0).count());
    best_b = std::min(best_b, std::chrono::duration<double>(t2 - t1).count());
  }
  return best_a / best_b;
}

void PrintRatios() {
  const Blocks& b = TheBlocks();
  std::vector<uint8_t> out(b.data.size());
  double lzma = BestTimeRatio(
      15, [&] { ViaRunCodec(pack::kMethodLzma, b.lzma, &out); }, [&] { BareLzma(b.lzma, &out); });
  double lzo = BestTimeRatio(
      60, [&] { ViaRunCodec(pack::kMethodLzo, b.lzo, &out); }, [&] { BareLzo(b.lzo, &out); });
  std::printf("lzma decode time ratio RunCodec/bare: %.3f\n", lzma);
  std::printf("lzo decode time ratio RunCodec/bare: %.3f\n", lzo);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
