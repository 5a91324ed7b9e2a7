// An update interrupted: stopped with Ctrl+C in the middle of a download
// (and resumed by the next run), and killed at every write while patching
// (and finished by the next run, byte for byte as an uninterrupted run).
#include <gtest/gtest.h>

#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

constexpr int kUpdated = 0;
constexpr int kStopped = 130;
constexpr int kCrashed = 86;  // the fault plan's exit status

class SlowPatchTest : public EngineUpdateTest {
 protected:
  // The first patch carries 1.5 MB that nginx sends at 300 KB/s, unless
  // the request resumes with a Range.
  size_t BigFileBytes() override { return 1536 * 1024; }
  std::string NginxExtra() override {
    return "location /patches/ { set $limit_rate 300k; if ($http_range) { set $limit_rate 0; } }";
  }
};

TEST_F(SlowPatchTest, StopDuringADownloadAndResumeNextTime) {
  const std::string local = install_ + "/launcher/game(1.0-1.1).epk";
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_);
  // Stop once the patch is on its way.
  uint64_t start = platform::NowMs();
  while ((!fs::exists(local) || fs::file_size(local) < 200 * 1024) &&
         platform::NowMs() - start < 30000) {
    platform::SleepMs(20);
  }
  kill(launcher.pid, SIGINT);
  EXPECT_EQ(Wait(launcher), kStopped);
  EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t130"});
  EXPECT_TRUE(Traced({"post", "UM_UPDATE_DONE"}).empty());
  EXPECT_NE(VersionIni().find("LocalGame=1.0\r\n"), std::string::npos);
  size_t partial = fs::file_size(local);
  size_t whole = fs::file_size(www_ + "/patches/game(1.0-1.1).epk");
  EXPECT_GT(partial, 0u);
  EXPECT_LT(partial, whole);

  // The next run asks for the rest only and completes the update.
  EXPECT_EQ(RunLauncher(), kUpdated);
  bool resumed = false;
  for (const std::string& entry : nginx_->AccessLog()) {
    auto fields = testing_support::NginxServer::Fields(entry);
    if (fields[0] == "GET /patches/game(1.0-1.1).epk HTTP/1.1" && fields.size() > 3 &&
        fields[3] != "-") {
      resumed = true;
      EXPECT_EQ(fields[3].rfind("bytes=", 0), 0u);
      EXPECT_LT(std::stoul(fields[2]), whole);  // fewer bytes than the whole patch
    }
  }
  EXPECT_TRUE(resumed);
  ExpectTree("v3");
  EXPECT_EQ(Installed("movies/intro.bin").size(), BigFileBytes());
}

// The installation's state that an update changes.
std::string State(const std::string& install) {
  std::string state;
  for (const char* f :
       {"data/world.epk", "data/ui.epk", "readme.txt", "docs/notes.txt", "launcher/version.ini"}) {
    state += std::string(f) + ":" + ReadFileOrEmpty(install + "/" + f) + "\n";
  }
  for (const auto& entry : fs::recursive_directory_iterator(install)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 8 && name.substr(name.size() - 8) == "-journal") state += "journal:" + name;
  }
  return state;
}

TEST_F(EngineUpdateTest, KilledAtAnyWriteAndRunAgainEndsAsAnUninterruptedRun) {
  // The patches are here already, so the writes are those of patching and
  // recording (and of the two small information files).
  for (const char* p : {"game(1.0-1.1).epk", "game(1.1-1.2).epk"}) {
    fs::copy_file(www_ + "/patches/" + p, install_ + "/launcher/" + p);
  }
  const std::string pristine = dir_.Sub("pristine");
  fs::copy(install_, pristine, fs::copy_options::recursive);
  auto restore = [&] {
    fs::remove_all(install_);
    fs::copy(pristine, install_, fs::copy_options::recursive);
  };
  ASSERT_EQ(RunLauncher(), kUpdated);
  const std::string expected = State(install_);
  ExpectTree("v3");

  int crashes = 0;
  for (int k = 1; k <= 400; ++k) {
    restore();
    int status = RunLauncher({}, {"LAUNCHER_FAULT=crash-write:" + std::to_string(k)});
    if (status == kUpdated) break;  // k is past the last write
    ASSERT_EQ(status, kCrashed) << "write " << k;
    ++crashes;
    ASSERT_EQ(RunLauncher(), kUpdated) << "rerun after write " << k;
    ASSERT_EQ(State(install_), expected) << "rerun after write " << k;
  }
  EXPECT_GT(crashes, 10);
  std::printf("crashed at each of %d writes\n", crashes);
}

}  // namespace
}  // namespace engine_testing
