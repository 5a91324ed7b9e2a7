// The whole update over HTTPS: the built launcher, with the test
// authority's certificate as its extra trust file, updates a sample
// installation from nginx serving TLS only.
#include <gtest/gtest.h>

#include "platform/tls.h"
#include "tests/integration/engine_update_fixture.h"
#include "tests/support/test_ca.h"

namespace engine_testing {
namespace {

class EngineHttpsUpdateTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ca_.ok()) << ca_.error();
    cert_ = ca_.Issue("server", {"DNS:localhost", "IP:127.0.0.1"});
    ASSERT_TRUE(ca_.ok()) << ca_.error();
    EngineUpdateTest::SetUp();
  }
  testing_support::NginxServer::Tls NginxTls() override { return {cert_.certificate, cert_.key}; }

  testing_support::TempDir ca_dir_;
  testing_support::TestCa ca_{ca_dir_.Sub("ca")};
  testing_support::ServerCertificate cert_;
};

TEST_F(EngineHttpsUpdateTest, TwoChainedPatchesArriveOverHttps) {
  ASSERT_EQ(nginx_->Url("/").substr(0, 8), "https://");
  EXPECT_EQ(RunLauncher({}, {std::string(platform::kCaFileVariable) + "=" + ca_.certificate()}), 0);
  EXPECT_EQ(EngineStatus(), (std::vector<std::string>{"CheckingMD5", "Decompressing", "CheckingMD5",
                                                      "Decompressing", "UpdateOK"}));
  ExpectTree("v3");
  EXPECT_EQ(Installed("docs/notes.txt"), "notes of 3\n");
  size_t patches = 0;
  for (const std::string& entry : nginx_->AccessLog()) {
    auto fields = testing_support::NginxServer::Fields(entry);
    if (fields[0].find("/patches/") != std::string::npos) {
      EXPECT_EQ(fields[1], "200") << entry;
      ++patches;
    }
  }
  EXPECT_EQ(patches, 2u);
}

}  // namespace
}  // namespace engine_testing
