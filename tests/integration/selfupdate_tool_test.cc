// launcher-tool keygen, sign and verify as operators use them: exit codes,
// the owner-only key file, the same-signer check, and the order of
// embedding and signing.
#include <filesystem>
#include <fstream>

#include "tests/integration/selfupdate_fixture.h"

namespace {

using selfupdate_testing::ReadFileOrEmpty;

class SignToolTest : public selfupdate_testing::UpdateServerTest {
 protected:
  std::string Output() { return ReadFileOrEmpty(dir_.Sub("out.log")); }
  std::string Program(const std::string& name) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i * 7 + i / 255);
    return dir_.WriteFile(name, bytes);
  }
};

TEST_F(SignToolTest, KeygenMakesAnOwnerOnlyKeyAndPrintsOnlyThePublicKey) {
  std::string out = Output();  // the two keys of SetUp
  EXPECT_EQ(platform::FileMode(dir_.Sub("key.pem")), 0600);
  std::string private_pem = ReadFileOrEmpty(dir_.Sub("key.pem"));
  EXPECT_NE(private_pem.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(out.find("PRIVATE"), std::string::npos);
  EXPECT_EQ(out.size(), 2u * 65);                       // two lines of 64 hexadecimal digits
  EXPECT_EQ(Tool({"keygen", dir_.Sub("key.pem")}), 1);  // never overwritten
  EXPECT_EQ(ReadFileOrEmpty(dir_.Sub("key.pem")), private_pem);
  EXPECT_EQ(Tool({"keygen"}), 2);
}

TEST_F(SignToolTest, VerifyTellsSignedUnsignedChangedAndTheSigner) {
  std::string a = Program("a"), b = Program("b"), c = Program("c"), plain = Program("plain");
  ASSERT_EQ(Sign(a), 0);
  ASSERT_EQ(Sign(b), 0);
  ASSERT_EQ(Sign(c, "other.pem"), 0);
  ASSERT_EQ(Sign(c), 0);  // signing again replaces the trailer
  EXPECT_EQ(std::filesystem::file_size(c), std::filesystem::file_size(a));
  EXPECT_EQ(Tool({"verify", a}), 0);
  EXPECT_EQ(Tool({"verify", a, "--signer", b}), 0);
  EXPECT_EQ(Tool({"verify", a, "--signer", c}), 0);
  EXPECT_EQ(Tool({"verify", plain}), 1);
  EXPECT_EQ(Tool({"verify", a, "--signer", plain}), 1);  // unsigned reference
  ASSERT_EQ(Sign(b, "other.pem"), 0);
  EXPECT_EQ(Tool({"verify", a, "--signer", b}), 1);
  {
    std::fstream file(a, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);
    file.put('\x55');
  }
  EXPECT_EQ(Tool({"verify", a}), 1);
  EXPECT_EQ(Tool({"verify"}), 2);
  EXPECT_EQ(Tool({"sign", plain, dir_.Sub("missing.pem")}), 1);
}

TEST_F(SignToolTest, BytesAppendedAfterSigningAreRefusedWithTheRightOrder) {
  std::string program = Program("prog");
  ASSERT_EQ(Sign(program), 0);
  std::ofstream(program, std::ios::app) << std::string("txtEncr\x1a", 8) << "block bytes";
  std::filesystem::remove(dir_.Sub("out.log"));
  EXPECT_EQ(Tool({"verify", program}), 1);
  EXPECT_EQ(Sign(program), 1);
  EXPECT_NE(Output().find("signed before"), std::string::npos) << Output();

  // embed-config takes a signature off (and says so); signing afterwards
  // gives a program whose block and signature both hold.
  std::string ini = dir_.WriteFile("block.ini", "[Launcher]\nPatchInfo=http://h/p.ini\n");
  std::string signed_first = Program("signed-first");
  ASSERT_EQ(Sign(signed_first), 0);
  std::string embedded = dir_.Sub("embedded");
  ASSERT_EQ(Tool({"embed-config", signed_first, ini, "-o", embedded}), 0);
  EXPECT_EQ(Tool({"verify", embedded}), 1);
  ASSERT_EQ(Sign(embedded), 0);
  EXPECT_EQ(Tool({"verify", embedded}), 0);
  std::filesystem::remove(dir_.Sub("out.log"));
  EXPECT_EQ(Tool({"show-config", embedded}), 0);
  EXPECT_NE(Output().find("http://h/p.ini"), std::string::npos) << Output();
}

}  // namespace
