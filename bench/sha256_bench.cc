// SHA-256 against the MD5 path side by side in one run: both digests of the
// same file read in the same pieces, and of the same bytes in memory. The
// last line is
//   sha256/md5 file digest throughput ratio: R
// (R >= 1 means checking a patch's SHA-256 is no slower than its MD5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "pack/md5.h"
#include "pack/sha256.h"

namespace {

constexpr size_t kMemoryBytes = 64 << 20;
constexpr size_t kFileBytes = 256 << 20;

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = bench::RandomBytes(kMemoryBytes, 256);
  return data;
}

// A temporary file of kFileBytes, removed at exit.
const std::string& FilePath() {
  static const bench::TempDataFile file("sha256_bench.bin", Data(), kFileBytes);
  return file.path();
}

void BM_Md5File(benchmark::State& state) {
  uint8_t digest[16];
  for (auto _ : state) {
    if (!pack::DigestFile(FilePath(), digest)) state.SkipWithError("DigestFile failed");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_Sha256File(benchmark::State& state) {
  uint8_t digest[pack::kSha256Bytes];
  for (auto _ : state) {
    if (!pack::Sha256File(FilePath(), digest)) state.SkipWithError("Sha256File failed");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_Md5Memory(benchmark::State& state) {
  uint8_t digest[16];
  for (auto _ : state) {
    pack::Md5 md5;
    md5.Update(Data().data(), Data().size());
    md5.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemoryBytes));
}

void BM_Sha256Memory(benchmark::State& state) {
  uint8_t digest[pack::kSha256Bytes];
  for (auto _ : state) {
    pack::Sha256 sha;
    sha.Update(Data().data(), Data().size());
    if (!sha.Final(digest)) state.SkipWithError("Sha256 failed");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemoryBytes));
}

// Three repetitions each; the best one counts (add
// --benchmark_enable_random_interleaving=true to mix them on a busy machine).
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Md5Memory)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Sha256Memory)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Keeps the best rate of every benchmark (the least disturbed repetition).
class BestRateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto rate = run.counters.find("bytes_per_second");
      if (run.run_type != Run::RT_Iteration || run.error_occurred || rate == run.counters.end()) {
        continue;
      }
      double& best = best_[run.run_name.function_name];
      best = std::max(best, static_cast<double>(rate->second));
    }
  }
  double Ratio(const std::string& numerator, const std::string& denominator) const {
    auto n = best_.find(numerator), d = best_.find(denominator);
    return n == best_.end() || d == best_.end() || d->second <= 0 ? 0 : n->second / d->second;
  }

 private:
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BestRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("sha256/md5 memory throughput ratio: %.2f\n",
              reporter.Ratio("BM_Sha256Memory", "BM_Md5Memory"));
  std::printf("sha256/md5 file digest throughput ratio: %.2f\n",
              reporter.Ratio("BM_Sha256File", "BM_Md5File"));
  return 0;
}
