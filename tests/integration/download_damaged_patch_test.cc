// End to end through the built launcher: a patch whose copy on a mirror is
// damaged (its MD5 doesn't match) is fetched from the next mirror; when
// every mirror's copy is damaged, a Retry/Cancel box says so instead of
// fetching it for ever.
#include <gtest/gtest.h>

#include "tests/integration/engine_update_fixture.h"
#include "tests/support/fault_http_server.h"

namespace engine_testing {
namespace {

using testing_support::FaultConnection;
using testing_support::FaultHttpServer;

constexpr int kUpdated = 0;
constexpr int kCancelled = 2;
const char kPatch1[] = "/patches/game(1.0-1.1).epk";
const char kPatch2[] = "/patches/game(1.1-1.2).epk";

class DownloadDamagedPatchTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    // The damaged copies: as long as the real ones, one byte changed.
    for (const char* patch : {kPatch1, kPatch2}) {
      std::string bytes = ReadFileOrEmpty(www_ + patch);
      ASSERT_FALSE(bytes.empty());
      bytes[bytes.size() / 2] ^= 0x5A;
      dir_.WriteFile(std::string("bad") + patch, bytes);
    }
    std::string bad = dir_.Sub("bad");
    good_ = Server(www_);
    bad_a_ = Server(bad);
    bad_b_ = Server(bad);
    dir_.WriteFile("game/launcher/launcher.ini",
                   "[Launcher]\nPatchInfo=" + good_->Url("/patchinfo.ini") +
                       "\nServerInfo=" + good_->Url("/serverinfo.ini") + "\nGameExe=demo-game\n");
  }

  static std::unique_ptr<FaultHttpServer> Server(const std::string& root) {
    return std::make_unique<FaultHttpServer>(
        [root](FaultConnection& c, const std::string& request) {
          FaultHttpServer::ServeFile(c, request, root);
        });
  }

  // Publishes the patch list with the patches on `mirrors`, in order.
  void PublishOn(const std::vector<FaultHttpServer*>& mirrors) {
    std::string url;
    for (FaultHttpServer* m : mirrors) url += (url.empty() ? "" : ",") + m->Url("/patches/");
    dir_.WriteFile("www/patchinfo.ini", "[version]\nlatest_launch=1\nlatest_game=1.2\nurl=" + url +
                                            "\nprefix=game\nsuffix=epk\n[patch]\n" + patch_lines_);
  }

  static size_t Requests(const FaultHttpServer& server, const std::string& path) {
    size_t n = 0;
    for (const std::string& r : server.Requests()) n += FaultHttpServer::RequestPath(r) == path;
    return n;
  }

  std::unique_ptr<FaultHttpServer> good_, bad_a_, bad_b_;
};

TEST_F(DownloadDamagedPatchTest, DamagedFirstMirrorIsPassedOverForTheNext) {
  PublishOn({bad_a_.get(), good_.get()});
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_TRUE(Traced({"box"}).empty());
  EXPECT_EQ(EngineStatus(),
            (std::vector<std::string>{"CheckingMD5", "CheckingMD5", "Decompressing", "CheckingMD5",
                                      "CheckingMD5", "Decompressing", "UpdateOK"}));
  for (const char* patch : {kPatch1, kPatch2}) {
    EXPECT_EQ(Requests(*bad_a_, patch), 1u) << patch;
    EXPECT_EQ(Requests(*good_, patch), 1u) << patch;
  }
  EXPECT_NE(VersionIni().find("LocalGame=1.2"), std::string::npos);
  ExpectTree("v3");
}

TEST_F(DownloadDamagedPatchTest, EveryMirrorDamagedAsksRetryOrCancel) {
  const std::string box =
      "box\tError\tThe patch game(1.0-1.1).epk on the update server is damaged. Retry to download "
      "it again, or Cancel to stop the update.\tretrycancel\t";
  const struct {
    const char* answers;
    std::vector<std::string> boxes;
    size_t rounds;  // requests of the first patch on each mirror
  } cases[] = {
      {"LAUNCHER_ANSWERS=cancel", {box + "cancel"}, 1},
      {"LAUNCHER_ANSWERS=retry,cancel", {box + "retry", box + "cancel"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    bad_a_ = Server(dir_.Sub("bad"));
    bad_b_ = Server(dir_.Sub("bad"));
    PublishOn({bad_a_.get(), bad_b_.get()});
    ClearTrace();
    EXPECT_EQ(RunLauncher({}, {c.answers}), kCancelled);
    EXPECT_EQ(Traced({"box"}), c.boxes);
    EXPECT_EQ(Requests(*bad_a_, kPatch1), c.rounds);
    EXPECT_EQ(Requests(*bad_b_, kPatch1), c.rounds);
    // The damaged copy is never applied nor kept.
    EXPECT_NE(VersionIni().find("LocalGame=1.0\r\n"), std::string::npos);
    EXPECT_EQ(Installed("launcher/game(1.0-1.1).epk"), "");
    ExpectTree("v1");
  }
}

TEST_F(DownloadDamagedPatchTest, OneDamagedMirrorWhoseNeighbourIsDownAsksToo) {
  // The only mirror that answers is damaged: once it comes round again the
  // box is shown rather than fetching the same damaged copy for ever.
  std::string dead = "http://127.0.0.1:1/patches/";
  dir_.WriteFile("www/patchinfo.ini",
                 "[version]\nlatest_launch=1\nlatest_game=1.2\nurl=" + bad_a_->Url("/patches/") +
                     "," + dead + "\nprefix=game\nsuffix=epk\n[patch]\n" + patch_lines_);
  EXPECT_EQ(RunLauncher({}, {"LAUNCHER_ANSWERS=cancel"}), kCancelled);
  EXPECT_EQ(Traced({"box"}).size(), 1u);
  EXPECT_EQ(Requests(*bad_a_, kPatch1), 2u);
  ExpectTree("v1");
}

}  // namespace
}  // namespace engine_testing
