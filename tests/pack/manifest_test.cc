// The manifest of an installation: its text survives a round trip and only
// its own form is read; an installation checked against it names exactly
// what is missing or damaged and nothing the manifest doesn't name.
#include "pack/manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pack/epk_archive.h"
#include "pack/install_check.h"
#include "pack/manifest_scan.h"
#include "tests/pack/pack_fixture.h"
#include "tests/support/temp_dir.h"

namespace pack {
namespace {

using pack_test::BuildArchive;
using testing_support::TempDir;

// A small installation: two loose files and an archive of three items.
struct Installation {
  explicit Installation(const std::string& root) : root(root) {
    std::filesystem::create_directories(root + "/data");
    std::ofstream(root + "/game.sh") << "#!/bin/sh\necho game\n";
    std::ofstream(root + "/data/readme.txt") << "hello";
    BuildArchive(root + "/data/world.epk", {{"maps", "", 0, true},
                                            {"maps\\a.map", std::string(5000, 'a'), 1},
                                            {"maps\\b.map", std::string(7000, 'b'), 2}});
  }

  Manifest Describe() const {
    Manifest m;
    m.version = "1.2";
    std::string error;
    for (const char* file : {"data/readme.txt", "game.sh"}) {
      m.files.emplace_back();
      EXPECT_TRUE(DescribeLooseFile(root + "/" + file, file, &m.files.back(), nullptr, &error))
          << error;
    }
    m.archives.emplace_back();
    EXPECT_TRUE(DescribeArchive(root + "/data/world.epk", "data/world.epk", &m.archives.back(),
                                nullptr, &error))
        << error;
    return m;
  }

  std::string root;
};

std::string Text(const Manifest& m) {
  std::string text, error;
  EXPECT_TRUE(WriteManifestText(m, &text, &error)) << error;
  return text;
}

TEST(ManifestTest, TextRoundTripsAndOnlyItsOwnFormIsRead) {
  TempDir dir;
  Installation install(dir.Sub("game"));
  Manifest m = install.Describe();
  ASSERT_EQ(m.archives.size(), 1u);
  ASSERT_EQ(m.archives[0].items.size(), 3u);
  EXPECT_TRUE(m.archives[0].items[0].directory);
  EXPECT_EQ(m.archives[0].items[1].path, "maps\\a.map");
  std::string text = Text(m);
  Manifest back;
  std::string error;
  ASSERT_TRUE(ParseManifestText(text, &back, &error)) << error;
  EXPECT_EQ(Text(back), text);

  const struct {
    const char* name;
    std::string text;
  } bad[] = {
      {"another magic", "launcher-manifest 2\nversion\t1\n"},
      {"no version", std::string(kManifestMagic) + "\n"},
      {"empty", ""},
      {"climbs out",
       std::string(kManifestMagic) + "\nversion\t1\nfile\t1\t" + std::string(64, 'a') + "\t../x\n"},
      {"absolute", std::string(kManifestMagic) + "\nversion\t1\nfile\t1\t" + std::string(64, 'a') +
                       "\t/etc/passwd\n"},
      {"short digest", std::string(kManifestMagic) + "\nversion\t1\nfile\t1\tabc\tx\n"},
      {"item before archive",
       std::string(kManifestMagic) + "\nversion\t1\ndir\t0\t0\t" + std::string(32, '0') + "\tx\n"},
      {"leading zero",
       std::string(kManifestMagic) + "\nversion\t1\nfile\t01\t" + std::string(64, 'a') + "\tx\n"},
      {"unknown line", std::string(kManifestMagic) + "\nversion\t1\nextra\tx\n"},
  };
  for (const auto& c : bad) {
    Manifest out;
    EXPECT_FALSE(ParseManifestText(c.text, &out, &error)) << c.name;
  }
}

TEST(ManifestTest, CheckNamesEachDamageAndLeavesUnnamedFilesAlone) {
  const struct {
    const char* name;
    void (*damage)(const std::string& root);
    Damage kind;
    const char* path;
    const char* item;
  } cases[] = {
      {"clean", [](const std::string&) {}, Damage::kExtraItem, nullptr, nullptr},
      {"loose file changed",
       [](const std::string& r) { std::ofstream(r + "/data/readme.txt") << "HELLO"; },
       Damage::kDamagedFile, "data/readme.txt", ""},
      {"loose file missing", [](const std::string& r) { std::filesystem::remove(r + "/game.sh"); },
       Damage::kMissingFile, "game.sh", ""},
      {"folder instead of a file",
       [](const std::string& r) {
         std::filesystem::remove(r + "/game.sh");
         std::filesystem::create_directory(r + "/game.sh");
       },
       Damage::kNotAFile, "game.sh", ""},
      {"archive missing",
       [](const std::string& r) { std::filesystem::remove(r + "/data/world.epk"); },
       Damage::kMissingFile, "data/world.epk", ""},
      {"archive cut short",
       [](const std::string& r) { std::filesystem::resize_file(r + "/data/world.epk", 100); },
       Damage::kUnreadableArchive, "data/world.epk", ""},
      {"a byte of an item flipped",
       [](const std::string& r) {
         std::string path = r + "/data/world.epk";
         uint32_t offset = 0;
         {
           EpkArchive archive;
           ASSERT_TRUE(archive.OpenArchive(path));
           offset = archive.record(archive.FindItem(PathHash("maps\\a.map"))).data_offset;
         }
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(offset + 3);
         char byte = static_cast<char>(f.get() ^ 0x55);
         f.seekp(offset + 3);
         f.put(byte);
       },
       Damage::kDamagedItem, "data/world.epk", "maps\\a.map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Installation install(dir.Sub("game"));
    Manifest m = install.Describe();
    // Files the manifest doesn't name are never findings.
    std::ofstream(install.root + "/save.dat") << "player's own";
    c.damage(install.root);
    std::vector<Finding> findings = CheckInstallation(install.root, m, 3);
    if (c.path == nullptr) {
      EXPECT_TRUE(findings.empty());
      continue;
    }
    ASSERT_EQ(findings.size(), 1u) << DamageWord(findings[0].kind) << " " << findings[0].path;
    EXPECT_EQ(findings[0].kind, c.kind);
    EXPECT_EQ(findings[0].path, c.path);
    EXPECT_EQ(findings[0].item, c.item);
  }
}

TEST(ManifestTest, ItemsMissingFromOrExtraInAnArchiveAreNamed) {
  TempDir dir;
  Installation install(dir.Sub("game"));
  Manifest m = install.Describe();
  BuildArchive(install.root + "/data/world.epk", {{"maps", "", 0, true},
                                                  {"maps\\a.map", std::string(5000, 'a'), 1},
                                                  {"maps\\c.map", "new", 1}});
  std::vector<Finding> findings = CheckInstallation(install.root, m, 1);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].kind, Damage::kMissingItem);
  EXPECT_EQ(findings[0].item, "maps\\b.map");
  EXPECT_EQ(findings[1].kind, Damage::kExtraItem);
  EXPECT_EQ(findings[1].item, "maps\\c.map");
}

}  // namespace
}  // namespace pack
