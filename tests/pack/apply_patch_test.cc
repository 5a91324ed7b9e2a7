// Applying patches: plain files and folders on disk, items into installed
// archives, progress, path safety, boxes, the stop flag, and reapplying.
#include "pack/apply_patch.h"

#include <gtest/gtest.h>

#include <atomic>

#include "pack/epk_archive.h"
#include "pack/epk_item_view.h"
#include "pack/epk_verify.h"
#include "platform/file.h"
#include "tests/pack/pack_fixture.h"
#include "window/notifications.h"
#include "window/recording_window.h"

namespace {

using pack_test::BuildArchive;
using pack_test::Entry;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

// The decoded contents of the item at `path` in the archive `file`, or
// "<none>".
std::string ItemContents(const std::string& file, const std::string& path) {
  pack::EpkArchive archive;
  if (!archive.OpenArchive(file)) return "<no archive>";
  int id = archive.FindItem(pack::PathHash(path));
  if (id < 0) return "<none>";
  auto view = pack::OpenItem(archive, id, 0, false);
  if (!view) return "<undecodable>";
  return std::string(reinterpret_cast<const char*>(view->current()), view->unpacked_length());
}

class ApplyPatchTest : public ::testing::Test {
 protected:
  std::string Install(const std::string& name) { return install_.Sub(name); }
  std::string Patch(std::initializer_list<Entry> entries) {
    return BuildArchive(work_.Sub("patch.epk"), entries);
  }
  bool Apply(const std::string& patch) {
    context_.window = &window_;
    context_.stop = &stop_;
    return pack::ApplyPatch(patch, install_.path(), context_);
  }
  std::vector<int64_t> Percentages() const { return window_.Values(ui::UM_PROGRESS_POS); }

  pack_test::ReportRecorder recorder_;
  ui::RecordingWindow window_;
  std::atomic<bool> stop_{false};
  pack::ApplyContext context_;
  TempDir install_;
  TempDir work_;
};

TEST_F(ApplyPatchTest, WritesPlainFilesAndReportsProgressTo100) {
  std::string patch = Patch({{"a.txt", "alpha"},
                             {"B.TXT", std::string(5000, 'b'), 4},
                             {"sub\\deeper\\c.txt", "gamma", 2},
                             {"empty", "", 1, true}});
  ASSERT_TRUE(Apply(patch));
  EXPECT_EQ(ReadFileOrEmpty(Install("a.txt")), "alpha");
  EXPECT_EQ(ReadFileOrEmpty(Install("B.TXT")), std::string(5000, 'b'));
  EXPECT_EQ(ReadFileOrEmpty(Install("sub/deeper/c.txt")), "gamma");
  EXPECT_TRUE(platform::IsDirectory(Install("empty")));
  EXPECT_EQ(context_.total.load(), 6u);
  EXPECT_EQ(context_.count.load(), 6u);
  std::vector<int64_t> p = Percentages();
  ASSERT_EQ(p.size(), 3u);  // one per file written
  EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
  EXPECT_EQ(p.back(), 100);
  EXPECT_TRUE(recorder_.reports.empty());
}

TEST_F(ApplyPatchTest, CopiesItemsIntoInstalledArchivesAsStored) {
  platform::MakeDirectory(Install("data"));
  std::string archive =
      BuildArchive(Install("data/S10.EPK"), {{"ui\\old.txt", "old"}, {"keep.txt", "keep"}});
  std::string patch = Patch({{"data\\S10.EPK\\ui\\old.txt", std::string(4000, 'n'), 4},
                             {"data\\S10.EPK\\ui\\v2\\new.txt", "new", 2},
                             {"data\\S10.EPK\\maps", "", 1, true}});
  ASSERT_TRUE(Apply(patch));
  EXPECT_TRUE(ItemContents(archive, "ui\\old.txt") == std::string(4000, 'n'));
  EXPECT_EQ(ItemContents(archive, "ui\\v2\\new.txt"), "new");
  EXPECT_EQ(ItemContents(archive, "keep.txt"), "keep");
  pack::EpkArchive opened;
  ASSERT_TRUE(opened.OpenArchive(archive));
  int id = opened.FindItem(pack::PathHash("ui\\old.txt"));
  EXPECT_EQ(opened.record(id).method, 4);  // copied without re-encoding
  EXPECT_GE(opened.FindItem(pack::PathHash("maps")), 0);
  std::vector<std::string> problems;
  EXPECT_TRUE(pack::VerifyArchive(archive, &problems)) << ::testing::PrintToString(problems);
  EXPECT_FALSE(platform::PathMatchExists(archive + "-journal"));
  EXPECT_EQ(Percentages().back(), 100);
}

TEST_F(ApplyPatchTest, ReapplyingAnAppliedPatchChangesNoByte) {
  std::string archive = BuildArchive(Install("a.epk"), {{"x.txt", "x"}, {"d\\y.txt", "y"}});
  std::string patch = Patch({{"a.epk\\x.txt", "changed x"},
                             {"a.epk\\d\\z.txt", "z"},
                             {"a.epk\\e\\f\\g.txt", "g", 4},
                             {"loose.txt", "loose"}});
  ASSERT_TRUE(Apply(patch));
  std::string once = ReadFileOrEmpty(archive);
  ASSERT_TRUE(Apply(patch));
  EXPECT_EQ(ReadFileOrEmpty(archive), once);
  EXPECT_EQ(ItemContents(archive, "e\\f\\g.txt"), "g");
}

TEST_F(ApplyPatchTest, AnArchiveThatIsNotInstalledIsSkippedSilently) {
  std::string patch = Patch({{"data\\map\\s10.epk\\ui\\a.tga", "tga"}, {"zz.txt", "after"}});
  ASSERT_TRUE(Apply(patch));
  EXPECT_FALSE(platform::PathMatchExists(Install("data/map/s10.epk")));
  EXPECT_EQ(ReadFileOrEmpty(Install("zz.txt")), "after");
  EXPECT_TRUE(recorder_.reports.empty());
}

TEST_F(ApplyPatchTest, PathsThatLeaveTheInstallationAreNeverUsed) {
  // An archive and a file just outside the installation folder.
  std::string outside_archive = BuildArchive(work_.Sub("out.epk"), {{"k.txt", "k"}});
  std::string outside_before = ReadFileOrEmpty(outside_archive);
  std::string work_name = work_.path().substr(work_.path().rfind('/') + 1);
  std::string patch = Patch({
      {"..\\" + work_name + "\\evil.txt", "evil"},
      {"a\\..\\..\\" + work_name + "\\evil2.txt", "evil"},
      {"..\\" + work_name + "\\out.epk\\k.txt", "evil"},
      {"c:\\evil3.txt", "evil"},
      {"x/..\\..\\evil4.txt", "evil"},
      {".\\dot.txt", "evil"},
      {"y/../../evil5.txt", "evil"},
      {"fine.txt", "fine"},
  });
  ASSERT_TRUE(Apply(patch));
  EXPECT_EQ(ReadFileOrEmpty(Install("fine.txt")), "fine");
  EXPECT_EQ(ReadFileOrEmpty(outside_archive), outside_before);
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(work_.path(), &names));
  EXPECT_EQ(names, (std::vector<std::string>{"out.epk", "patch.epk"}));
  ASSERT_TRUE(platform::ListDirectory(install_.path(), &names));
  // "a" itself is a safe folder; "a\\.." and everything below it is not.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "fine.txt"}));
  EXPECT_FALSE(platform::PathMatchExists(install_.path() + "/../evil5.txt"));
  // Unsafe folders are passed over silently; the unsafe plain file is
  // skipped like a missing item.
  EXPECT_EQ(recorder_.Keys(), std::vector<std::string>{"ItemNotExistInEPK"});
}

TEST_F(ApplyPatchTest, SkippedFilesStillMoveTheBarTo100) {
  platform::MakeDirectory(Install("blocked.txt"));
  recorder_.boxes.Answer({platform::Answer::kIgnore});
  ASSERT_TRUE(Apply(Patch({{"blocked.txt", "skipped"}})));
  EXPECT_EQ(Percentages(), std::vector<int64_t>{100});
}

TEST_F(ApplyPatchTest, ReplacesReadOnlyFiles) {
  install_.WriteFile("ro.txt", "old");
  platform::SetFileMode(Install("ro.txt"), 0444);
  ASSERT_TRUE(Apply(Patch({{"ro.txt", "new"}})));
  EXPECT_EQ(ReadFileOrEmpty(Install("ro.txt")), "new");
}

TEST_F(ApplyPatchTest, AFileThatCantBeCreatedAsksAbortRetryIgnore) {
  platform::MakeDirectory(Install("blocked.txt"));
  std::string patch = Patch({{"blocked.txt", "x"}, {"later.txt", "later"}});
  recorder_.boxes.Answer({platform::Answer::kIgnore});
  ASSERT_TRUE(Apply(patch));
  EXPECT_EQ(ReadFileOrEmpty(Install("later.txt")), "later");
  ASSERT_EQ(recorder_.boxes.boxes().size(), 1u);
  EXPECT_NE(recorder_.boxes.boxes()[0].text.find("blocked.txt"), std::string::npos);
  EXPECT_EQ(recorder_.Keys(), std::vector<std::string>{"DeleteFileFailed"});
  // Abort stops the patch.
  recorder_.boxes.Answer({platform::Answer::kAbort});
  EXPECT_FALSE(Apply(patch));
}

TEST_F(ApplyPatchTest, AFileWithoutArchivePartIsReportedAndSkipped) {
  std::string archive = BuildArchive(Install(".epk"), {{"k.txt", "k"}});
  std::string before = ReadFileOrEmpty(archive);
  ASSERT_TRUE(Apply(Patch({{".epk\\f.txt", "f"}, {"z.txt", "z"}})));
  EXPECT_EQ(recorder_.Keys(), std::vector<std::string>{"FailInCheckEPKFile"});
  EXPECT_EQ(ReadFileOrEmpty(Install("z.txt")), "z");
  EXPECT_EQ(ReadFileOrEmpty(archive), before);
}

TEST_F(ApplyPatchTest, TheStopFlagEndsTheWalkAndLeavesArchivesAsTheyWere) {
  std::string archive = BuildArchive(Install("a.epk"), {{"x.txt", "x"}});
  std::string before = ReadFileOrEmpty(archive);
  stop_ = true;
  EXPECT_FALSE(Apply(Patch({{"a.epk\\x.txt", "new"}, {"d\\f.txt", "f"}})));
  EXPECT_EQ(ReadFileOrEmpty(archive), before);
  EXPECT_FALSE(platform::PathMatchExists(Install("d/f.txt")));
}

TEST_F(ApplyPatchTest, DamagedPatchItemsAreSkippedWithinBounds) {
  std::string bytes = ReadFileOrEmpty(Patch({{"bad.txt", "0123456789"}, {"good.txt", "good"}}));
  int index = pack_test::IndexOf(bytes, pack::PathHash("bad.txt"));
  pack::ItemRecord r = pack_test::RecordAt(bytes, index);
  r.unpacked_length = 1u << 30;  // a stored item claiming far more than it holds
  pack_test::PutRecord(&bytes, index, r);
  std::string patch = work_.WriteFile("damaged.epk", bytes);
  ASSERT_TRUE(Apply(patch));
  EXPECT_EQ(recorder_.Keys(), std::vector<std::string>{"FailInOpenEPKItem"});
  EXPECT_FALSE(platform::PathMatchExists(Install("bad.txt")));
  EXPECT_EQ(ReadFileOrEmpty(Install("good.txt")), "good");
}

TEST_F(ApplyPatchTest, AMissingOrDamagedPatchFails) {
  EXPECT_FALSE(Apply(work_.Sub("none.epk")));
  EXPECT_TRUE(recorder_.reports.empty());
  EXPECT_FALSE(Apply(work_.WriteFile("junk.epk", std::string(100, 'j'))));
  EXPECT_EQ(recorder_.Keys(), std::vector<std::string>{"UnknowEPKFormat"});
}

}  // namespace
