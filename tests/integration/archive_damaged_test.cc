// An installed archive that is damaged (cut in half) can't take the items a
// patch brings: the launcher reports it by name, applies nothing into it,
// doesn't record the new version and ends as not completed; once the archive
// is whole again, the next run applies the patches.
#include <gtest/gtest.h>

#include "core/text.h"
#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

constexpr int kUpdated = 0;
constexpr int kNotCompleted = 1;

class ArchiveDamagedTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    // The archive reports carry their arguments, so a box shows the path.
    dir_.WriteFile(
        "game/launcher/launcher_table.ini",
        TableText() + core::Utf8ToUtf16LeBytes("EPKSeekError=EPKSeekError %s %u\r\n"
                                               "ReadEPKTableFailed=ReadEPKTableFailed %s\r\n"
                                               "UnknowEPKFormat=UnknowEPKFormat %s\r\n"));
  }
};

TEST_F(ArchiveDamagedTest, APatchThatCantReachAnInstalledArchiveIsNotRecorded) {
  std::string world = install_ + "/data/world.epk";
  std::string whole = ReadFileOrEmpty(world);
  dir_.WriteFile("game/data/world.epk", whole.substr(0, whole.size() / 2));
  std::string cut = ReadFileOrEmpty(world);

  EXPECT_EQ(RunLauncher({}, {"LAUNCHER_ANSWERS=yes,yes,yes"}), kNotCompleted);
  EXPECT_EQ(VersionIni(),
            "; installed versions\r\n[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n");
  std::vector<std::string> boxes = Traced({"box"});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("data/world.epk"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("\tyes"), std::string::npos) << boxes[0];
  EXPECT_TRUE(Traced({"post", "UM_UPDATE_DONE"}).empty());
  EXPECT_EQ(EngineStatus(),
            (std::vector<std::string>{
                "CheckingMD5", "Decompressing",
                "The patch to version 1.1 could not be applied. The game stays at version 1.0."}));
  EXPECT_TRUE(ReadFileOrEmpty(world) == cut) << "the damaged archive was written";
  EXPECT_NE(ReadFileOrEmpty(dir_.Sub("out.log")).find("did not complete"), std::string::npos);

  // Whole again: the next run applies both patches.
  dir_.WriteFile("game/data/world.epk", whole);
  ClearTrace();
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_EQ(VersionIni(),
            "; installed versions\r\n[version]\r\nLocalLauncher=1\r\nLocalGame=1.2\r\n");
  ExpectTree("v3");
}

}  // namespace
}  // namespace engine_testing
