// MD5 throughput: our digest against OpenSSL's in the same process, in memory
// and over a file through views. With "--digest FILE" it prints the file's
// digest and exits, for bench/md5-vs-openssl when epktool is not there.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "pack/md5.h"

namespace {

constexpr size_t kMemoryBytes = 64 << 20;
constexpr size_t kFileBytes = 256 << 20;

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = bench::RandomBytes(kMemoryBytes, 1321);
  return data;
}

// A temporary file of kFileBytes, removed at exit.
const std::string& FilePath() {
  static const bench::TempDataFile file("md5_bench.bin", Data(), kFileBytes);
  return file.path();
}

void BM_Md5Ours(benchmark::State& state) {
  const std::vector<uint8_t>& data = Data();
  const size_t size = static_cast<size_t>(state.range(0));
  uint8_t digest[16];
  for (auto _ : state) {
    pack::Md5 md5;
    md5.Update(data.data(), size);
    md5.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Md5OpenSsl(benchmark::State& state) {
  const std::vector<uint8_t>& data = Data();
  const size_t size = static_cast<size_t>(state.range(0));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), size, digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_DigestFile(benchmark::State& state) {
  const std::string& path = FilePath();
  uint8_t digest[16];
  for (auto _ : state) {
    if (!pack::DigestFile(path, digest)) state.SkipWithError("DigestFile failed");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(BM_Md5Ours)->Arg(64)->Arg(4096)->Arg(kMemoryBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Md5OpenSsl)->Arg(64)->Arg(4096)->Arg(kMemoryBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DigestFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--digest") == 0) {
    uint8_t digest[16];
    if (!pack::DigestFile(argv[2], digest)) {
      std::fprintf(stderr, "md5_bench: can't digest %s\n", argv[2]);
      return 1;
    }
    std::printf("%s  %s\n", pack::DigestHex(digest).c_str(), argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
