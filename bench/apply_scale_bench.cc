// Applying a patch whose items (KiB to MiB) replace items of an installed
// archive, the path that frees space and grows the archive: once as the
// base, once with an archive of ten times the items and the same patch, once
// with the same archive and a patch of ten times the items. Only ApplyPatch
// is timed, on a fresh copy of the archive whose pages reached the disk
// first; bench/apply-scale prints how the time grows with each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "pack/apply_patch.h"
#include "pack/epk_builder.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFilesPerFolder = 500;

std::string Item(int index) {
  return "data\\f" + std::to_string(index / kFilesPerFolder) + "\\item" +
         std::to_string(index % kFilesPerFolder) + ".dat";
}

// Log-uniform lengths between `min` and `max`, the same for the same seed.
size_t Length(std::mt19937* random, size_t min, size_t max) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  return static_cast<size_t>(static_cast<double>(min) *
                             std::pow(static_cast<double>(max) / min, unit(*random)));
}

std::string Contents(std::mt19937* random, size_t length) {
  std::string s(length, '\0');
  for (size_t i = 0; i < length; i += 4) {
    uint32_t word = (*random)();
    std::memcpy(&s[i], &word, std::min<size_t>(4, length - i));
  }
  return s;
}

// Writes the installed archive (`items` of 1 KiB to 256 KiB) and the patch
// (`changes` of its items, spread over it, replaced by 4 KiB to 1 MiB) into
// `dir`.
bool Prepare(const fs::path& dir, int items, int changes) {
  fs::create_directories(dir / "install");
  std::mt19937 random(static_cast<uint32_t>(items * 31 + changes));
  std::string error;
  pack::EpkBuilder archive;
  for (int i = 0; i < items; ++i) {
    archive.AddFile(Item(i), Contents(&random, Length(&random, 1 << 10, 256 << 10)), 1, &error);
  }
  if (!archive.Write((dir / "pristine.epk").string(), &error)) return false;
  pack::EpkBuilder patch;
  for (int i = 0; i < changes; ++i) {
    int target = static_cast<int>(static_cast<int64_t>(i) * items / changes);
    patch.AddFile("game.epk\\" + Item(target), Contents(&random, Length(&random, 4 << 10, 1 << 20)),
                  1, &error);
  }
  return patch.Write((dir / "patch.epk").string(), &error);
}

// A copy of `from` whose pages are on the disk, so that writing them back
// doesn't fall into the timed apply.
bool SyncedCopy(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) return false;
  int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

void BM_ApplyPatch(benchmark::State& state) {
  int items = static_cast<int>(state.range(0));
  int changes = static_cast<int>(state.range(1));
  fs::path dir =
      fs::temp_directory_path() / ("epk-apply-bench-" + std::to_string(platform::ProcessId()) +
                                   "-" + std::to_string(items) + "-" + std::to_string(changes));
  if (!Prepare(dir, items, changes)) state.SkipWithError("the archives could not be made");
  for (auto _ : state) {
    if (!SyncedCopy(dir / "pristine.epk", dir / "install" / "game.epk")) {
      state.SkipWithError("the archive could not be copied");
      break;
    }
    pack::ApplyContext context;
    auto start = std::chrono::steady_clock::now();
    bool ok = pack::ApplyPatch((dir / "patch.epk").string(), (dir / "install").string(), context);
    auto end = std::chrono::steady_clock::now();
    if (!ok) state.SkipWithError("the patch was not applied");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["archive_items"] = items;
  state.counters["patch_items"] = changes;
  state.counters["patch_bytes"] = static_cast<double>(fs::file_size(dir / "patch.epk"));
  fs::remove_all(dir);
}

// Base; archive x10; patch x10.
BENCHMARK(BM_ApplyPatch)
    ->Args({1000, 100})
    ->Args({10000, 100})
    ->Args({1000, 1000})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
