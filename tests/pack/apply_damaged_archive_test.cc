// A patch that meets a damaged installed archive says so apart from every
// other failure (the update heals only that one).
#include <gtest/gtest.h>

#include <atomic>

#include "pack/apply_patch.h"
#include "platform/fault.h"
#include "tests/pack/pack_fixture.h"

namespace {

using pack_test::BuildArchive;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

TEST(ApplyDamagedArchiveTest, OnlyADamagedArchiveIsReportedAsSuch) {
  struct Case {
    const char* what;
    bool cut_archive;  // world.epk cut in half
    bool stop;         // the stop flag set before the walk
    bool fail_writes;  // every write fails (a full disk)
    bool applied;
    bool archive_damaged;
  } cases[] = {
      {"an intact installation", false, false, false, true, false},
      {"a damaged archive", true, false, false, false, true},
      {"a damaged archive and the stop flag", true, true, false, false, false},
      {"a damaged archive and a full disk", true, false, true, false, false},
      {"a full disk alone", false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pack_test::ReportRecorder recorder;
    TempDir install, work;
    std::string archive = BuildArchive(install.Sub("world.epk"), {{"x.txt", "x"}});
    BuildArchive(install.Sub("ui.epk"), {{"y.txt", "y"}});
    if (c.cut_archive) {
      std::string bytes = ReadFileOrEmpty(archive);
      install.WriteFile("world.epk", bytes.substr(0, bytes.size() / 2));
    }
    std::string patch = BuildArchive(
        work.Sub("patch.epk"),
        {{"world.epk\\x.txt", "new x"}, {"ui.epk\\y.txt", "new y"}, {"readme.txt", "readme"}});
    std::atomic<bool> stop{c.stop};
    pack::ApplyContext context;
    context.stop = &stop;
    context.archive_damaged = true;  // whatever came before
    // Boxes of failed loose files are answered Abort.
    recorder.boxes.Answer({platform::Answer::kAbort, platform::Answer::kAbort});
    if (c.fail_writes) platform::SetFaultPlan({platform::FaultKind::kFailWrite, 1, true});
    EXPECT_EQ(pack::ApplyPatch(patch, install.path(), context), c.applied);
    platform::ClearFaultPlan();
    EXPECT_EQ(context.archive_damaged, c.archive_damaged);
  }
}

}  // namespace
