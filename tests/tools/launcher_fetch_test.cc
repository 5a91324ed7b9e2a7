// launcher-fetch run as an operator runs it, outside any installation: its
// texts are the built-in English ones, and a scripted Cancel ends it with
// status 2 as it ends the launcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/fault_http_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileOrEmpty;

TEST(LauncherFetchTest, OutsideAnInstallationShowsTheEnglishTextsAndCancelEndsWithTwo) {
  testing_support::TempDir dir;
  testing_support::FaultHttpServer server(
      [](testing_support::FaultConnection& c, const std::string&) {
        c.Send(testing_support::FaultHttpServer::Answer(200, "0123456789"));
      });
  ASSERT_TRUE(server.ok());
  // The file can't be written: a folder has its name.
  fs::create_directories(dir.Sub("out/f.bin"));
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());  // no launcher/launcher_table.ini here
  setenv("LAUNCHER_ANSWERS", "cancel", 1);
  setenv("LAUNCHER_TRACE", dir.Sub("trace.log").c_str(), 1);
  int status = testing_support::RunProgram(testing_support::BinDir() + "/launcher-fetch",
                                           {"--quiet", server.Url("/f.bin"), "out"},
                                           dir.Sub("stdout.txt"), dir.Sub("stderr.txt"));
  unsetenv("LAUNCHER_ANSWERS");
  unsetenv("LAUNCHER_TRACE");
  fs::current_path(old_cwd);
  EXPECT_EQ(status, 2) << ReadFileOrEmpty(dir.Sub("stderr.txt"));
  std::string trace = ReadFileOrEmpty(dir.Sub("trace.log"));
  EXPECT_NE(trace.find("box\tError\tCould not open the file for writing:"), std::string::npos)
      << trace;
  std::string shown = ReadFileOrEmpty(dir.Sub("stdout.txt")) + trace;
  EXPECT_EQ(shown.find("isn't in str_tab"), std::string::npos) << shown;
}

}  // namespace
