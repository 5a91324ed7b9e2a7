// Applying patches: plain files and folders on disk, items into installed
// archives, progress, path safety, boxes, the stop flag, and reapplying.
#include "pack/apply_patch.h"

#include <gtest/gtest.h>

#include <atomic>

#include "pack/epk_archive.h"
#include "pack/epk_item_view.h"
#include "pack/epk_verify.h"
#include "platform/fault.h"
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

TEST_F(ApplyPatchTest, LooseFilesKeepTheirModeAndNewProgramsCanRun) {
  // The mode a new plain file is created with here (the umask applies).
  int created = platform::FileMode(work_.WriteFile("probe", "")) & 0777;
  const int kExec = (created & 0444) >> 2;
  struct Case {
    const char* name;
    int installed_mode;  // -1: not installed
    std::string contents;
    int expected_mode;
  } cases[] = {
      {"game.sh", 0755, "#!/bin/sh\necho 2\n", 0755},
      {"game.bin", 0750, "\177ELF\2\1\1", 0750},
      {"data.txt", 0640, "#!not a program here, the mode stays", 0640},
      {"tool", 0755, "plain bytes", 0755},
      {"ro.txt", 0444, "read-only stays so", 0444},
      {"new.sh", -1, "#!/bin/sh\n", created | kExec},
      {"new.elf", -1, std::string("\177ELF\0\0", 6), created | kExec},
      {"new.txt", -1, "# a comment", created},
      {"short", -1, "#", created},
      {"elfish", -1, "\177EL", created},
  };
  pack::EpkBuilder builder;
  std::string error;
  for (const Case& c : cases) {
    if (c.installed_mode >= 0) {
      install_.WriteFile(c.name, "old");
      ASSERT_TRUE(platform::SetFileMode(Install(c.name), c.installed_mode));
    }
    ASSERT_TRUE(builder.AddFile(c.name, c.contents, 1, &error)) << error;
  }
  ASSERT_TRUE(builder.Write(work_.Sub("patch.epk"), &error)) << error;
  ASSERT_TRUE(Apply(work_.Sub("patch.epk")));
  for (const Case& c : cases) {
    EXPECT_EQ(ReadFileOrEmpty(Install(c.name)), c.contents) << c.name;
    EXPECT_EQ(platform::FileMode(Install(c.name)), c.expected_mode) << c.name;
  }
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(install_.path(), &names));
  EXPECT_EQ(names.size(), std::size(cases)) << "a temporary was left behind";
}

TEST_F(ApplyPatchTest, AFailedReplacementLeavesTheOldFile) {
  install_.WriteFile("game.sh", "old");
  std::string patch = Patch({{"game.sh", "new contents"}});
  // A rename that fails asks; Retry puts the file in place.
  platform::SetFaultPlan({platform::FaultKind::kFailRename, 1});
  recorder_.boxes.Answer({platform::Answer::kRetry});
  ASSERT_TRUE(Apply(patch));
  EXPECT_EQ(ReadFileOrEmpty(Install("game.sh")), "new contents");
  ASSERT_EQ(recorder_.boxes.boxes().size(), 1u);
  // Abort after a failed rename, and every failing write or flush, stop the
  // patch with the old contents in place and no temporary left.
  install_.WriteFile("game.sh", "old");
  recorder_.boxes.Answer({platform::Answer::kAbort});
  platform::SetFaultPlan({platform::FaultKind::kFailRename, 1});
  EXPECT_FALSE(Apply(patch));
  recorder_.boxes.Answer({platform::Answer::kAbort});  // for the failed flush
  for (uint64_t k = 1; k <= 2; ++k) {  // the write, the flush
    platform::SetFaultPlan({platform::FaultKind::kFailWrite, k, true});
    EXPECT_FALSE(Apply(patch)) << k;
  }
  platform::ClearFaultPlan();
  EXPECT_EQ(ReadFileOrEmpty(Install("game.sh")), "old");
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(install_.path(), &names));
  EXPECT_EQ(names, std::vector<std::string>{"game.sh"});
}

// The names of a folder's entries, and of those of its subfolders as
// "sub/name", sorted.
std::vector<std::string> Tree(const std::string& folder, const std::string& prefix = "") {
  std::vector<std::string> names, out;
  platform::ListDirectory(folder, &names);
  for (const std::string& name : names) {
    out.push_back(prefix + name);
    if (platform::IsDirectory(folder + "/" + name)) {
      for (const std::string& below : Tree(folder + "/" + name, prefix + name + "/")) {
        out.push_back(below);
      }
    }
  }
  return out;
}

// Writes and reads a file through the file layer, which takes UTF-8 names
// on every system.
void WriteUtf8Named(const std::string& path, const std::string& contents) {
  platform::File f =
      platform::OpenFile(path, platform::Access::kWrite, platform::Disposition::kCreateAlways);
  ASSERT_EQ(f.Write(contents.data(), contents.size()), static_cast<int64_t>(contents.size()));
}

std::string ReadUtf8Named(const std::string& path) {
  platform::File f =
      platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
  std::string contents(f.valid() ? static_cast<size_t>(f.Size()) : 0, '\0');
  if (f.Read(contents.data(), contents.size()) != static_cast<int64_t>(contents.size())) return "";
  return contents;
}

TEST_F(ApplyPatchTest, InstalledNamesAreFoundWithoutRegardToCase) {
  platform::MakeDirectory(Install("data"));
  std::string archive = BuildArchive(Install("data/s10.epk"), {{"ui\\old.txt", "old"}});
  install_.WriteFile("bin/game.sh", "#!/bin/sh\necho 1\n");
  ASSERT_TRUE(platform::SetFileMode(Install("bin/game.sh"), 0755));
  platform::MakeDirectory(Install("\xC3\xA9t\xC3\xA9"));  // été
  WriteUtf8Named(Install("\xC3\xA9t\xC3\xA9/readme.txt"), "old");
  std::string patch = Patch({{"Data\\S10.EPK\\UI\\Old.txt", "new in the archive"},
                             {"BIN\\Game.SH", "#!/bin/sh\necho 2\n"},
                             {"Bin\\New.txt", "new beside it"},
                             {"\xC3\x89T\xC3\x89\\README.TXT", "new"},  // ÉTÉ
                             {"Fresh\\a.txt", "a"},
                             {"FRESH\\b.txt", "b"}});
  ASSERT_TRUE(Apply(patch));
  EXPECT_EQ(Tree(install_.path()),
            (std::vector<std::string>{"Fresh", "Fresh/a.txt", "Fresh/b.txt", "bin", "bin/New.txt",
                                      "bin/game.sh", "data", "data/s10.epk",
                                      "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9/readme.txt"}));
  EXPECT_EQ(ReadFileOrEmpty(Install("bin/game.sh")), "#!/bin/sh\necho 2\n");
  EXPECT_EQ(ReadUtf8Named(Install("\xC3\xA9t\xC3\xA9/readme.txt")), "new");
  // Names inside the archive keep the archive's own rule (lower-cased).
  EXPECT_EQ(ItemContents(archive, "ui\\old.txt"), "new in the archive");
  EXPECT_TRUE(recorder_.reports.empty());
}

TEST_F(ApplyPatchTest, TwoInstalledNamesThatDifferOnlyInCaseRefuseThePatch) {
  struct Case {
    std::vector<std::string> installed;  // files; "x/" a folder
    const char* patch_item;
    const char* first;
    const char* second;
  } cases[] = {
      {{"README.txt", "readme.txt"}, "Readme.TXT", "README.txt", "readme.txt"},
      {{"data/", "data/A.EPK", "data/a.epk"}, "data\\a.epk\\x.txt", "data/A.EPK", "data/a.epk"},
      {{"Bin/", "bin/"}, "bin\\tool.dat", "Bin", "bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patch_item);
    TempDir install;
    for (const std::string& name : c.installed) {
      if (name.back() == '/') {
        platform::MakeDirectory(install.Sub(name.substr(0, name.size() - 1)));
      } else if (name.find(".epk") != std::string::npos || name.find(".EPK") != std::string::npos) {
        BuildArchive(install.Sub(name), {{"x.txt", "old"}});
      } else {
        install.WriteFile(name, "old " + name);
      }
    }
    std::vector<std::string> tree = Tree(install.path());
    std::string archive_before = ReadFileOrEmpty(install.Sub("data/a.epk"));
    // The clash is found before anything is written, also a new file first.
    std::string patch = Patch({{"aaa-new.txt", "new"}, {c.patch_item, "new"}});
    size_t seen = recorder_.boxes.boxes().size();
    context_.window = &window_;
    EXPECT_FALSE(pack::ApplyPatch(patch, install.path(), context_));
    EXPECT_EQ(Tree(install.path()), tree);
    EXPECT_EQ(ReadFileOrEmpty(install.Sub("data/a.epk")), archive_before);
    auto boxes = recorder_.boxes.boxes();
    ASSERT_EQ(boxes.size(), seen + 1);
    const auto& box = boxes.back();
    EXPECT_EQ(box.buttons, platform::Buttons::kOk);
    EXPECT_NE(box.text.find(install.Sub(c.first)), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(install.Sub(c.second)), std::string::npos) << box.text;
  }
  // A clash that the patch doesn't touch is no concern of it.
  install_.WriteFile("notes.txt", "1");
  install_.WriteFile("NOTES.TXT", "2");
  ASSERT_TRUE(Apply(Patch({{"other.txt", "new"}})));
  EXPECT_EQ(ReadFileOrEmpty(Install("other.txt")), "new");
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
