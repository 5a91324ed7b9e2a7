// End to end through the built launcher: addresses of every kind (blanks,
// escapes, non-ASCII bytes, fragments, queries holding "/") are saved by the
// download client and read by the engine under one name.
#include <gtest/gtest.h>

#include "tests/integration/engine_update_fixture.h"
#include "tests/support/fault_http_server.h"

namespace engine_testing {
namespace {

using testing_support::FaultConnection;
using testing_support::FaultHttpServer;

class DownloadNamingTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    server_ =
        std::make_unique<FaultHttpServer>([this](FaultConnection& c, const std::string& request) {
          FaultHttpServer::ServeFile(c, request, www_);
        });
    ASSERT_TRUE(server_->ok());
  }

  std::unique_ptr<FaultHttpServer> server_;
};

TEST_F(DownloadNamingTest, EveryKindOfAddressIsSavedAndReadUnderOneName) {
  const struct {
    const char* served;   // the file's path on the server
    const char* address;  // how launcher.ini names it
    const char* local;    // the local copy in launcher/
  } cases[] = {
      {"/patch info.ini", "/patch info.ini", "patch info.ini"},
      {"/patch info.ini", "/patch%20info.ini", "patch info.ini"},
      {"/p\xC3\xA4tch.ini", "/p\xC3\xA4tch.ini", "p\xC3\xA4tch.ini"},
      {"/p\xC3\xA4tch.ini", "/p%C3%A4tch.ini", "p\xC3\xA4tch.ini"},
      {"/patchinfo.ini", "/patchinfo.ini#latest", "patchinfo.ini"},
      {"/get", "/get?f=a/patchinfo.ini", "get"},
      {"/dir/Patch.Info", "/dir\\Patch.Info?v=2#x", "Patch.Info"},
      {"/a:b.ini", "/a%3Ab.ini", "a_b.ini"},
  };
  dir_.WriteFile("game/launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1.2\n");
  const std::string patch_info = "[version]\nlatest_launch=1\nlatest_game=1.2\n";
  const std::string server_info = "[server]\nname=demo\n";
  dir_.WriteFile("www/plain-patchinfo.ini", patch_info);
  dir_.WriteFile("www/plain-serverinfo.ini", server_info);
  for (const auto& c : cases) {
    // The address names the patch information file, then the server
    // information file.
    for (bool is_patch_info : {true, false}) {
      SCOPED_TRACE(std::string(c.address) + (is_patch_info ? " as PatchInfo" : " as ServerInfo"));
      const std::string& text = is_patch_info ? patch_info : server_info;
      dir_.WriteFile(std::string("www") + c.served, text);
      std::string patch = is_patch_info ? c.address : "/plain-patchinfo.ini";
      std::string server = is_patch_info ? "/plain-serverinfo.ini" : c.address;
      dir_.WriteFile("game/launcher/launcher.ini", "[Launcher]\nPatchInfo=" + server_->Url(patch) +
                                                       "\nServerInfo=" + server_->Url(server) +
                                                       "\nGameExe=demo-game\n");
      ClearTrace();
      EXPECT_EQ(RunLauncher(), 0);
      EXPECT_EQ(EngineStatus(), std::vector<std::string>{"UpdateOK"});
      EXPECT_EQ(Traced({"send", "UM_LATEST_LAUNCHER_VERSION"}),
                std::vector<std::string>{"send\tUM_LATEST_LAUNCHER_VERSION\t1\t0"});
      EXPECT_EQ(Installed(std::string("launcher/") + c.local), text);
      EXPECT_EQ(Installed("launcher/borough_config.ini"), server_info);
      EXPECT_NE(VersionIni().find("LocalLauncher=1\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace engine_testing
