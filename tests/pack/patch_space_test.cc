// The space a patch needs, known before its first byte is written: the
// estimate covers what the application really takes, too little space shows
// the disk-space box with that number before anything is written (Retry
// after freeing space goes on), and a disk that fits only the reuse of the
// space the patch frees gets that.
#include "pack/patch_space.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>

#include "core/file_helpers.h"
#include "pack/apply_patch.h"
#include "pack/epk_journal.h"
#include "pack/epk_verify.h"
#include "tests/pack/pack_fixture.h"

namespace {

namespace fs = std::filesystem;
using pack_test::BuildArchive;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

std::atomic<uint64_t> g_free_bytes{0};
uint64_t FakeFreeSpace() { return g_free_bytes.load(); }

// Bytes that don't compress, so sizes are what they say.
std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

const char* const kArchives[] = {"data/a.epk", "data/b.epk", "c.epk"};

class PatchSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.Sub("pristine/data"));
    uint32_t seed = 1;
    for (const char* a : kArchives) {
      BuildArchive(dir_.Sub("pristine/") + a,
                   {{"big.bin", Noise(100000, seed++)}, {"small.txt", "s"}});
    }
    dir_.WriteFile("pristine/readme.txt", "old");
    patch_ = BuildArchive(dir_.Sub("patch.epk"), {{"data\\a.epk\\big.bin", Noise(100000, 11)},
                                                  {"data\\b.epk\\big.bin", Noise(100000, 12)},
                                                  {"data\\b.epk\\new\\n.bin", Noise(30000, 13)},
                                                  {"c.epk\\big.bin", Noise(100000, 14)},
                                                  {"readme.txt", Noise(50000, 15)}});
    core::SetFreeSpaceProbeForTesting(FakeFreeSpace);
  }
  void TearDown() override { core::SetFreeSpaceProbeForTesting(nullptr); }

  std::string Fresh() {
    std::string install = dir_.Sub("install");
    fs::remove_all(install);
    fs::copy(dir_.Sub("pristine"), install, fs::copy_options::recursive);
    return install;
  }
  static uint64_t Bytes(const std::string& install) {
    uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(install)) {
      if (e.is_regular_file()) total += (e.file_size() + 4095) / 4096 * 4096;
    }
    return total;
  }
  pack::PatchSpace Estimate(const std::string& install) {
    pack::EpkArchive patch;
    EXPECT_TRUE(patch.OpenArchive(patch_));
    return pack::EstimatePatchSpace(patch, install);
  }
  std::map<std::string, std::string> Snapshot(const std::string& install) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(install)) {
      if (e.is_regular_file()) files[e.path().string()] = ReadFileOrEmpty(e.path().string());
    }
    return files;
  }

  pack_test::ReportRecorder recorder_;
  TempDir dir_;
  std::string patch_;
};

TEST_F(PatchSpaceTest, TheEstimateCoversWhatTheApplicationTakes) {
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "reusing freed areas" : "copy-on-write");
    std::string install = Fresh();
    pack::PatchSpace need = Estimate(install);
    uint64_t before = Bytes(install);
    pack::ApplyContext context;
    context.reuse_freed = reuse;
    ASSERT_TRUE(pack::ApplyPatch(patch_, install, context));
    uint64_t taken = Bytes(install) - before;
    uint64_t estimate = reuse ? need.reuse_bytes : need.copy_on_write_bytes;
    EXPECT_GE(estimate, taken);
    // Not far above what stays: the peak adds the largest journal (with
    // reuse, a replaced item's saved bytes) and the loose file's old copy.
    EXPECT_LE(estimate, taken + 160 * 1024);
  }
  pack::PatchSpace need = Estimate(Fresh());
  EXPECT_LT(need.reuse_bytes + 200000, need.copy_on_write_bytes);
}

TEST_F(PatchSpaceTest, TooLittleSpaceAsksBeforeWritingAndRetryGoesOn) {
  std::string install = Fresh();
  pack::PatchSpace need = Estimate(install);
  std::map<std::string, std::string> before = Snapshot(install);
  g_free_bytes = need.reuse_bytes - 1;
  recorder_.boxes.Answer({platform::Answer::kCancel});
  pack::ApplyContext context;
  context.check_space = true;
  EXPECT_FALSE(pack::ApplyPatch(patch_, install, context));
  ASSERT_EQ(recorder_.boxes.boxes().size(), 1u);
  testing_support::Box box = recorder_.boxes.boxes()[0];
  EXPECT_EQ(box.text,
            "磁盘空间不足 " + std::to_string(need.reuse_bytes) + " byte, 建议先释放一部分空间");
  EXPECT_EQ(box.title, "警告");
  EXPECT_EQ(box.buttons, platform::Buttons::kRetryCancel);
  EXPECT_EQ(Snapshot(install), before);

  // Space freed while the box is up, then Retry: the patch is applied.
  recorder_.boxes.Answer({platform::Answer::kRetry});
  recorder_.boxes.OnBox([](size_t) { g_free_bytes = uint64_t{1} << 40; });
  pack::ApplyContext again;
  again.check_space = true;
  EXPECT_TRUE(pack::ApplyPatch(patch_, install, again));
  EXPECT_EQ(recorder_.boxes.boxes().size(), 2u);
  EXPECT_FALSE(again.reuse_freed);
  for (const char* a : kArchives) {
    std::vector<std::string> problems;
    EXPECT_TRUE(pack::VerifyArchive(install + "/" + a, &problems))
        << a << ::testing::PrintToString(problems);
  }
  EXPECT_EQ(ReadFileOrEmpty(install + "/readme.txt"), Noise(50000, 15));
}

TEST_F(PatchSpaceTest, WhenOnlyReuseFitsTheArchivesReuseWhatThePatchFrees) {
  std::string install = Fresh();
  pack::PatchSpace need = Estimate(install);
  g_free_bytes = need.reuse_bytes;
  uint64_t before = Bytes(install);
  pack::ApplyContext context;
  context.check_space = true;
  ASSERT_TRUE(pack::ApplyPatch(patch_, install, context));
  EXPECT_TRUE(recorder_.boxes.boxes().empty());
  EXPECT_TRUE(context.reuse_freed);
  EXPECT_LE(Bytes(install) - before, need.reuse_bytes);
  for (const char* a : kArchives) {
    std::vector<std::string> problems;
    EXPECT_TRUE(pack::VerifyArchive(install + "/" + a, &problems))
        << a << ::testing::PrintToString(problems);
    EXPECT_EQ(pack_test::ArchiveContents(install + "/" + a).size(), a[5] == 'b' ? 3u : 2u);
  }
}

}  // namespace

namespace {

TEST(ArchiveGrowthTest, TenPatchesOfTheSameItemsStayWithinABound) {
  // Freed areas (merged where they touch) are reused by the next patch and
  // the table alternates between the new end and the space behind the last
  // item, so an archive stays within its original size plus twice the
  // largest patch and two tables, with items whose sizes change a little.
  pack_test::ReportRecorder recorder;
  TempDir dir;
  fs::create_directories(dir.Sub("install/data"));
  const size_t sizes[] = {40000, 9000, 120000, 700, 25000};
  const char* const names[] = {"a.bin", "ui\\b.bin", "ui\\c.bin", "d.txt", "maps\\e.bin"};
  std::string archive = dir.Sub("install/data/w.epk");
  pack::EpkBuilder builder;
  std::string error;
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(builder.AddFile(names[i], Noise(sizes[i], 100 + i), 1, &error));
  }
  ASSERT_TRUE(builder.Write(archive, &error)) << error;
  uint64_t original = fs::file_size(archive);
  uint64_t table =
      uint64_t{pack_test::ReadHeader(ReadFileOrEmpty(archive)).capacity} * pack::kRecordBytes;
  uint64_t largest_patch = 0;
  for (uint32_t round = 1; round <= 10; ++round) {
    SCOPED_TRACE("patch " + std::to_string(round));
    pack::EpkBuilder patch;
    uint64_t payload = 0;
    for (size_t i = 0; i < 5; ++i) {
      // The items change size a little from patch to patch.
      size_t size = sizes[i] + (round * 37 + i * 101) % 500;
      payload += size;
      ASSERT_TRUE(patch.AddFile(std::string("data\\w.epk\\") + names[i],
                                Noise(size, round * 10 + i), 1, &error));
    }
    largest_patch = std::max(largest_patch, payload);
    std::string patch_path = dir.Sub("p" + std::to_string(round) + ".epk");
    ASSERT_TRUE(patch.Write(patch_path, &error)) << error;
    pack::ApplyContext context;
    ASSERT_TRUE(pack::ApplyPatch(patch_path, dir.Sub("install"), context));
    std::vector<std::string> problems;
    ASSERT_TRUE(pack::VerifyArchive(archive, &problems)) << ::testing::PrintToString(problems);
    EXPECT_LE(fs::file_size(archive), original + 2 * largest_patch + 2 * table);
  }
}

}  // namespace
