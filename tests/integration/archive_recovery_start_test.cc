// The launcher recovers an archive that a patch left in the middle of a
// change as soon as it starts, before the game can be started.
#include <gtest/gtest.h>

#include "pack/epk_archive.h"
#include "pack/epk_journal.h"
#include "pack/epk_writer.h"
#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

class ArchiveRecoveryStartTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    // The game is current: the run changes no archive itself.
    dir_.WriteFile("game/launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1.2\n");
  }
};

TEST_F(ArchiveRecoveryStartTest, AnArchiveLeftInTheMiddleOfAChangeIsRolledBackAtStart) {
  std::string world = install_ + "/data/world.epk";
  std::string before = ReadFileOrEmpty(world);
  std::string during, journal;
  {
    pack::EpkArchive archive;
    ASSERT_TRUE(archive.OpenArchive(world, pack::OpenMode::kWrite));
    pack::EpkWriter writer(&archive);
    pack::ItemRecord record{};
    record.flags = pack::kFlagUsed;
    record.method = 1;
    record.stored_length = record.unpacked_length = 3;
    record.name_length = 6;
    const char area[] = "newnew.txt";
    ASSERT_EQ(writer.AddFileItem("new.txt", 0, record, reinterpret_cast<const uint8_t*>(area)),
              pack::EpkWriter::AddResult::kAdded);
    during = ReadFileOrEmpty(world);
    journal = ReadFileOrEmpty(pack::JournalPath(world));
  }
  // As a kill before the commit leaves it.
  dir_.WriteFile("game/data/world.epk", during);
  dir_.WriteFile("game/data/world.epk-journal", journal);
  ASSERT_NE(during, before);
  EXPECT_EQ(RunLauncher(), 0);
  EXPECT_FALSE(pack::JournalExists(world));
  EXPECT_TRUE(ReadFileOrEmpty(world) == before);
}

}  // namespace
}  // namespace engine_testing
