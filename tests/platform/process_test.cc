// Processes: starting without a shell, working folders, waiting, the trace.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/trace.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

// Waits up to five seconds for a file to appear with some content.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 250; ++i) {
    std::string content = ReadFileOrEmpty(path);
    if (!content.empty()) return content;
    platform::SleepMs(20);
  }
  return "";
}

TEST(ProcessTest, StartsWithArgumentsLiterallyInTheWorkingFolder) {
  TempDir dir;
  setenv("LAUNCHER_TRACE", dir.Sub("trace").c_str(), 1);
  platform::ResetTrace();
  std::string script = dir.WriteFile("show.sh",
                                     "#!/bin/sh\npwd > out.tmp\n"
                                     "printf '%s\\n' \"$@\" >> out.tmp\n"
                                     "mv out.tmp out\n");
  platform::SetFileMode(script, 0755);
  ASSERT_TRUE(platform::StartProgram(script, {"a b", "x;rm -rf /", "$(id)"}, dir.path()));
  EXPECT_EQ(WaitForFile(dir.Sub("out")), dir.path() + "\na b\nx;rm -rf /\n$(id)\n");
  EXPECT_EQ(ReadFileOrEmpty(dir.Sub("trace")),
            "start\t" + script + "\ta b x;rm -rf / $(id)\t" + dir.path() + "\n");
  unsetenv("LAUNCHER_TRACE");
  platform::ResetTrace();
}

TEST(ProcessTest, StartReportsAMissingProgramOrFolder) {
  TempDir dir;
  EXPECT_FALSE(platform::StartProgram(dir.Sub("missing"), {}, ""));
  EXPECT_FALSE(platform::StartProgram("/bin/true", {}, dir.Sub("no-such-folder")));
}

TEST(ProcessTest, WaitsForAnyProcessAndTreatsEndedOnesAsGone) {
  pid_t child = fork();
  if (child == 0) {
    platform::SleepMs(200);
    _exit(0);
  }
  uint64_t start = platform::NowMs();
  platform::WaitForProcess(static_cast<uint32_t>(child));
  EXPECT_GE(platform::NowMs() - start, 150u);
  EXPECT_FALSE(platform::ProcessExists(static_cast<uint32_t>(child)));
  platform::WaitForProcess(0);  // returns at once
  EXPECT_TRUE(platform::ProcessExists(platform::ProcessId()));
  EXPECT_FALSE(platform::OwnProgramPath().empty());
}

TEST(ProcessTest, ExitNowTracesTheCodeAndRunsNoDestructor) {
  TempDir dir;
  std::string trace = dir.Sub("trace");
  EXPECT_EXIT(
      {
        setenv("LAUNCHER_TRACE", trace.c_str(), 1);
        platform::ResetTrace();
        struct Noisy {
          ~Noisy() { fprintf(stderr, "destructor ran"); }
        } noisy;
        platform::ExitNow(3);
      },
      ::testing::ExitedWithCode(3), "^$");
  EXPECT_EQ(ReadFileOrEmpty(trace), "exit\t3\n");
}

}  // namespace
