// epktool as operators run it: pack, list, verify and extract an archive;
// make a patch from two trees, apply it to a copy of the old tree, and find
// the new tree; clear errors for bad arguments and damaged archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/tools/epktool_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinDir;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

using epktool_testing::Epktool;
using epktool_testing::Result;

std::string Q(const std::string& path) { return "'" + path + "'"; }

// Every file and folder below `root` with its contents (archives by their
// listing and extracted items, since two archives with the same items may
// lay them out differently).
std::map<std::string, std::string> Snapshot(const std::string& root, const TempDir& scratch) {
  std::map<std::string, std::string> all;
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      all[rel] = "<dir>";
    } else if (rel.size() > 4 && rel.substr(rel.size() - 4) == ".epk") {
      std::string out = scratch.Sub("x" + std::to_string(n++));
      EXPECT_EQ(Epktool("extract " + Q(e.path().string()) + " " + Q(out)).status, 0) << rel;
      for (const auto& [k, v] : Snapshot(out, scratch)) all[rel + "!" + k] = v;
    } else {
      all[rel] = ReadFileOrEmpty(e.path().string());
    }
  }
  return all;
}

TEST(EpktoolTest, PackListVerifyExtract) {
  TempDir dir;
  dir.WriteFile("src/a.txt", "alpha");
  dir.WriteFile("src/ui/v1.2/b.txt", std::string(4000, 'b'));
  fs::create_directories(dir.Sub("src/empty"));
  for (const char* method : {"stored", "lzo", "lzma"}) {
    SCOPED_TRACE(method);
    std::string archive = dir.Sub(std::string(method) + ".epk");
    ASSERT_EQ(
        Epktool("pack " + Q(dir.Sub("src")) + " " + Q(archive) + " --method " + method).status, 0);
    Result list = Epktool("list " + Q(archive));
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("f\ta.txt\t5\t5\tstored\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("d\tempty\t0\t0\t-\n"), std::string::npos);
    EXPECT_NE(list.out.find(std::string("f\tui\\v1.2\\b.txt\t")), std::string::npos);
    EXPECT_EQ(Epktool("verify " + Q(archive)).status, 0);
    std::string out = dir.Sub(std::string("out-") + method);
    EXPECT_EQ(Epktool("extract " + Q(archive) + " " + Q(out)).status, 0);
    EXPECT_EQ(ReadFileOrEmpty(out + "/ui/v1.2/b.txt"), std::string(4000, 'b'));
    EXPECT_TRUE(fs::is_directory(out + "/empty"));
  }
  Result md5 = Epktool("md5 " + Q(dir.Sub("src/a.txt")));
  EXPECT_EQ(md5.out.substr(0, 32), "2c1743a391305fbf367df8e4f069f9f9");  // md5sum of "alpha"
}

TEST(EpktoolTest, VerifyFindsDamageAndJournals) {
  TempDir dir;
  dir.WriteFile("src/a.txt", std::string(3000, 'a'));
  std::string archive = dir.Sub("a.epk");
  ASSERT_EQ(Epktool("pack " + Q(dir.Sub("src")) + " " + Q(archive)).status, 0);
  std::string bytes = ReadFileOrEmpty(archive);
  // Damage the compressed data of the one item.
  bytes[70] = static_cast<char>(bytes[70] ^ 0x55);
  bytes[71] = static_cast<char>(bytes[71] ^ 0x55);
  dir.WriteFile("bad.epk", bytes);
  Result bad = Epktool("verify " + Q(dir.Sub("bad.epk")));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("doesn't decode"), std::string::npos) << bad.out;
  dir.WriteFile("a.epk-journal", "x");
  Result journal = Epktool("verify " + Q(archive));
  EXPECT_EQ(journal.status, 1);
  EXPECT_NE(journal.out.find("journal"), std::string::npos) << journal.out;
  EXPECT_EQ(Epktool("verify " + Q(dir.Sub("src/a.txt"))).status, 1);
}

TEST(EpktoolTest, MkpatchRoundTrip) {
  TempDir dir;
  // The old tree: loose files and two archives.
  dir.WriteFile("a1/a.txt", "one");
  dir.WriteFile("a1/ui/old.txt", std::string(500, 'o'));
  dir.WriteFile("a1/ui/same.txt", "same");
  dir.WriteFile("b1/b.txt", "b");
  dir.WriteFile("old/readme.txt", "old readme");
  dir.WriteFile("old/same.txt", "same");
  fs::create_directories(dir.Sub("old/data"));
  ASSERT_EQ(Epktool("pack " + Q(dir.Sub("a1")) + " " + Q(dir.Sub("old/data/a.epk"))).status, 0);
  ASSERT_EQ(
      Epktool("pack " + Q(dir.Sub("b1")) + " " + Q(dir.Sub("old/b.epk")) + " --method lzo").status,
      0);
  // The new tree: changed and new items, files and folders, a new archive.
  dir.WriteFile("a2/a.txt", "one, changed");
  dir.WriteFile("a2/ui/old.txt", std::string(800, 'n'));
  dir.WriteFile("a2/ui/same.txt", "same");
  dir.WriteFile("a2/maps/m1/new.dat", std::string(2000, 'm'));
  fs::create_directories(dir.Sub("a2/emptydir"));
  dir.WriteFile("b2/b.txt", "b");
  dir.WriteFile("c2/c.txt", "c");
  dir.WriteFile("new/readme.txt", "new readme");
  dir.WriteFile("new/same.txt", "same");
  dir.WriteFile("new/bin/tool.dat", std::string(3000, 't'));
  fs::create_directories(dir.Sub("new/data"));
  ASSERT_EQ(Epktool("pack " + Q(dir.Sub("a2")) + " " + Q(dir.Sub("new/data/a.epk"))).status, 0);
  ASSERT_EQ(
      Epktool("pack " + Q(dir.Sub("b2")) + " " + Q(dir.Sub("new/b.epk")) + " --method lzo").status,
      0);
  ASSERT_EQ(Epktool("pack " + Q(dir.Sub("c2")) + " " + Q(dir.Sub("new/c.epk"))).status, 0);
  fs::create_directories(dir.Sub("out"));

  Result made = Epktool("mkpatch " + Q(dir.Sub("old")) + " " + Q(dir.Sub("new")) + " " +
                        Q(dir.Sub("out")) + " --from 1.0.0.1 --to 1.0.0.2");
  ASSERT_EQ(made.status, 0);
  std::string patch = dir.Sub("out/game(1.0.0.1-1.0.0.2).epk");
  ASSERT_TRUE(fs::exists(patch));
  std::string digest = Epktool("md5 " + Q(patch)).out.substr(0, 32);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
  EXPECT_EQ(made.out, "1.0.0.1=1.0.0.2[" + digest + "]\n");
  // A second run never overwrites the published patch unless asked to; a
  // patch from a version to itself is a mistake.
  std::string mkpatch_again =
      "mkpatch " + Q(dir.Sub("old")) + " " + Q(dir.Sub("new")) + " " + Q(dir.Sub("out"));
  fs::resize_file(patch, 10);
  Result refused = Epktool(mkpatch_again + " --from 1.0.0.1 --to 1.0.0.2", "", true);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("--force"), std::string::npos) << refused.out;
  EXPECT_EQ(fs::file_size(patch), 10u);
  EXPECT_EQ(Epktool(mkpatch_again + " --from 1.0.0.1 --to 1.0.0.2 --force").out, made.out);
  EXPECT_EQ(Epktool(mkpatch_again + " --from 1.0.0.2 --to 1.0.0.2").status, 2);
  EXPECT_FALSE(fs::exists(dir.Sub("out/game(1.0.0.2-1.0.0.2).epk")));
  // Unchanged things are not in the patch.
  Result listed = Epktool("list " + Q(patch));
  EXPECT_EQ(listed.out.find("same.txt"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("b.epk"), std::string::npos) << listed.out;

  fs::copy(dir.Sub("old"), dir.Sub("installed"), fs::copy_options::recursive);
  ASSERT_EQ(Epktool("apply " + Q(patch) + " " + Q(dir.Sub("installed"))).status, 0);
  EXPECT_EQ(Epktool("verify " + Q(dir.Sub("installed/data/a.epk"))).status, 0);
  TempDir scratch;
  EXPECT_EQ(Snapshot(dir.Sub("installed"), scratch), Snapshot(dir.Sub("new"), scratch));
}

TEST(EpktoolTest, ClearErrors) {
  TempDir dir;
  EXPECT_EQ(Epktool("").status, 2);
  EXPECT_EQ(Epktool("frobnicate").status, 2);
  Result help = Epktool("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"pack", "list", "extract", "verify", "mkpatch", "md5"}) {
    EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    Result one = Epktool(std::string(command) + " --help");
    EXPECT_EQ(one.status, 0) << command;
    EXPECT_NE(one.out.find("usage: epktool " + std::string(command)), std::string::npos);
    EXPECT_EQ(Epktool(command).status, 2) << command;
  }
  EXPECT_EQ(Epktool("list " + Q(dir.Sub("missing.epk"))).status, 1);
  EXPECT_EQ(Epktool("pack " + Q(dir.Sub("nothing")) + " " + Q(dir.Sub("x.epk"))).status, 1);
  EXPECT_EQ(Epktool("pack " + Q(dir.path()) + " " + Q(dir.Sub("x.epk")) + " --method zip").status,
            2);
  EXPECT_EQ(Epktool("mkpatch a b c --from 1").status, 2);
  EXPECT_NE(help.out.find("--sha256"), std::string::npos);
  EXPECT_NE(help.out.find("--force"), std::string::npos);
  // A misspelt option is refused, never taken as the archive's name.
  EXPECT_EQ(Epktool("pack " + Q(dir.path()) + " --mehtod " + Q(dir.Sub("x.epk"))).status, 2);
  EXPECT_FALSE(fs::exists("--mehtod"));
  // One item is "1 item".
  dir.WriteFile("one/only.txt", "x");
  EXPECT_EQ(Epktool("pack " + Q(dir.Sub("one")) + " " + Q(dir.Sub("one.epk"))).out,
            dir.Sub("one.epk") + ": 1 item\n");
}

TEST(EpktoolTest, MkpatchAndItemsThatChangeKind) {
  // Each case: files of OLD and NEW (a path ending in "/" is an empty
  // folder; "a.epk/..." are the items of the archive a.epk), and the path
  // that mkpatch must name when it refuses ("" when the patch must turn an
  // installation of OLD into NEW exactly).
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> old_files, new_files;
    const char* refused;
  } cases[] = {
      {"a loose file becomes a folder", {{"x", "file"}}, {{"x/y.txt", "y"}}, "x"},
      {"a loose folder becomes a file", {{"x/y.txt", "y"}}, {{"x", "file"}}, "x"},
      {"an archive becomes a folder", {{"a.epk/i.txt", "i"}}, {{"a.epk/i.txt", "i"}}, "a.epk"},
      {"an item becomes a folder",
       {{"a.epk/ui", "file"}, {"a.epk/k.txt", "k"}},
       {{"a.epk/ui/y.txt", "y"}, {"a.epk/ui/deeper/z.txt", "z"}, {"a.epk/k.txt", "k"}},
       ""},
      {"an item folder becomes a file",
       {{"a.epk/ui/y.txt", "y"}, {"a.epk/ui/v/z.txt", "z"}, {"a.epk/k.txt", "k"}},
       {{"a.epk/ui", "file"}, {"a.epk/k.txt", "k"}},
       ""},
      {"an item becomes a dotted folder with a file",
       {{"a.epk/v1.2", "file"}},
       {{"a.epk/v1.2/y.txt", "y"}},
       ""},
      {"an item becomes an empty dotted folder",
       {{"a.epk/v1.2", "file"}},
       {{"a.epk/v1.2/", ""}},
       "a.epk\\v1.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    bool third_case = std::string(c.what) == "an archive becomes a folder";
    auto lay_out = [&](const std::string& tree, const auto& files, bool archives) {
      fs::create_directories(dir.Sub(tree));
      for (const auto& [path, contents] : files) {
        bool in_archive = archives && path.rfind("a.epk/", 0) == 0;
        std::string at = in_archive ? "src-" + tree + "/" + path.substr(6) : tree + "/" + path;
        if (at.back() == '/') {
          fs::create_directories(dir.Sub(at));
        } else {
          dir.WriteFile(at, contents);
        }
      }
      if (archives && fs::exists(dir.Sub("src-" + tree))) {
        ASSERT_EQ(
            Epktool("pack " + Q(dir.Sub("src-" + tree)) + " " + Q(dir.Sub(tree + "/a.epk"))).status,
            0);
      }
    };
    lay_out("old", c.old_files, true);
    // The archive of OLD is a folder of the same name in NEW.
    lay_out("new", c.new_files, !third_case);
    Result made = Epktool("mkpatch " + Q(dir.Sub("old")) + " " + Q(dir.Sub("new")) + " " +
                              Q(dir.Sub("out/sub")) + " --from 1 --to 2",
                          "", true);
    if (*c.refused) {
      EXPECT_EQ(made.status, 1) << made.out;
      EXPECT_NE(made.out.find(std::string("epktool: ") + c.refused + " is a"), std::string::npos)
          << made.out;
      continue;
    }
    ASSERT_EQ(made.status, 0) << made.out;
    fs::copy(dir.Sub("old"), dir.Sub("installed"), fs::copy_options::recursive);
    ASSERT_EQ(
        Epktool("apply " + Q(dir.Sub("out/sub/game(1-2).epk")) + " " + Q(dir.Sub("installed")))
            .status,
        0);
    Result verified = Epktool("verify " + Q(dir.Sub("installed/a.epk")));
    EXPECT_EQ(verified.status, 0) << verified.out;
    TempDir scratch;
    EXPECT_EQ(Snapshot(dir.Sub("installed"), scratch), Snapshot(dir.Sub("new"), scratch));
  }
}

}  // namespace
