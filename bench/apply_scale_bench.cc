// Applying a patch of a tenth of an archive's size to archives of two sizes
// (the second ten times the first): the time must grow linearly with the
// size. Half of the patch replaces items, half adds items in new and old
// folders. Only ApplyPatch is timed; bench/apply-scale prints the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "pack/apply_patch.h"
#include "pack/epk_builder.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFilesPerFolder = 500;

std::string Item(int folder, int file) {
  return "data\\f" + std::to_string(folder) + "\\item" + std::to_string(file) + ".dat";
}

std::string Contents(int seed, size_t length) {
  std::string s(length, '\0');
  for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>('a' + (seed * 31 + i) % 26);
  return s;
}

// Writes the installed archive (items) and the patch (items / 10) once per
// size into `dir`.
void Prepare(const fs::path& dir, int items) {
  fs::create_directories(dir / "install");
  std::string error;
  pack::EpkBuilder archive;
  for (int i = 0; i < items; ++i) {
    archive.AddFile(Item(i / kFilesPerFolder, i % kFilesPerFolder), Contents(i, 40), 1, &error);
  }
  archive.Write((dir / "pristine.epk").string(), &error);
  pack::EpkBuilder patch;
  int changes = items / 10;
  int folders = items / kFilesPerFolder;
  for (int i = 0; i < changes; ++i) {
    std::string path;
    if (i % 2 == 0) {
      int target = (i * 7919) % items;  // a spread of existing items, replaced larger
      path = Item(target / kFilesPerFolder, target % kFilesPerFolder);
      patch.AddFile("game.epk\\" + path, Contents(i, 60), 1, &error);
    } else if (i % 4 == 1) {
      path = Item(i % folders, kFilesPerFolder + i);  // new items in old folders
      patch.AddFile("game.epk\\" + path, Contents(i, 40), 1, &error);
    } else {
      path = Item(folders + i % (folders / 10 + 1), i);  // new folders
      patch.AddFile("game.epk\\" + path, Contents(i, 40), 1, &error);
    }
  }
  patch.Write((dir / "patch.epk").string(), &error);
}

void BM_ApplyPatch(benchmark::State& state) {
  int items = static_cast<int>(state.range(0));
  fs::path dir =
      fs::temp_directory_path() /
      ("epk-apply-bench-" + std::to_string(platform::ProcessId()) + "-" + std::to_string(items));
  Prepare(dir, items);
  for (auto _ : state) {
    fs::copy_file(dir / "pristine.epk", dir / "install" / "game.epk",
                  fs::copy_options::overwrite_existing);
    pack::ApplyContext context;
    auto start = std::chrono::steady_clock::now();
    bool ok = pack::ApplyPatch((dir / "patch.epk").string(), (dir / "install").string(), context);
    auto end = std::chrono::steady_clock::now();
    if (!ok) state.SkipWithError("the patch was not applied");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["archive_items"] = items;
  state.counters["patch_items"] = items / 10;
  fs::remove_all(dir);
}

BENCHMARK(BM_ApplyPatch)
    ->Arg(20000)
    ->Arg(200000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
