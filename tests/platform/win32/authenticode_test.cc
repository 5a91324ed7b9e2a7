// The program check of the Windows build on Authenticode signatures made at
// test time (see tests/support/win32/sign_programs.sh): a signed program
// passes when its signer certificate is the reference's, compared by
// certificate; unsigned, changed and otherwise signed programs don't. Under
// Wine a self-signed certificate's chain is accepted, so the chain itself is
// not what these cases show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/signature.h"

namespace {

using platform::SignatureState;

std::string Signed(const std::string& name) {
  const char* dir = std::getenv("LAUNCHER_SIGNED_DIR");
  return std::string(dir ? dir : ".") + "/" + name;
}

TEST(AuthenticodeTest, StatesOfSignedUnsignedAndChangedPrograms) {
  platform::PublicKey reference{}, same{}, other{};
  EXPECT_EQ(platform::VerifyProgramFile(Signed("reference.exe"), &reference),
            SignatureState::kValid);
  EXPECT_EQ(platform::VerifyProgramFile(Signed("same.exe"), &same), SignatureState::kValid);
  EXPECT_EQ(platform::VerifyProgramFile(Signed("other.exe"), &other), SignatureState::kValid);
  EXPECT_EQ(reference, same);
  EXPECT_NE(reference, other) << "same subject name, another certificate";
  EXPECT_EQ(platform::VerifyProgramFile(Signed("unsigned.exe"), nullptr),
            SignatureState::kUnsigned);
  EXPECT_EQ(platform::VerifyProgramFile(Signed("changed.exe"), nullptr), SignatureState::kInvalid);
  EXPECT_EQ(platform::VerifyProgramFile(Signed("missing.exe"), nullptr),
            SignatureState::kUnreadable);
}

TEST(AuthenticodeTest, OnlyTheReferencesOwnSignerIsAccepted) {
  const std::string reference = Signed("reference.exe");
  EXPECT_TRUE(platform::SignedBySameSigner(Signed("same.exe"), reference));
  EXPECT_FALSE(platform::SignedBySameSigner(Signed("other.exe"), reference));
  EXPECT_FALSE(platform::SignedBySameSigner(Signed("unsigned.exe"), reference));
  EXPECT_FALSE(platform::SignedBySameSigner(Signed("changed.exe"), reference));
  EXPECT_FALSE(platform::SignedBySameSigner(Signed("same.exe"), Signed("unsigned.exe")))
      << "an unsigned reference accepts nothing";
  // The test program itself is unsigned: as a launcher it accepts nothing.
  EXPECT_FALSE(platform::AcceptDownloadedProgram(Signed("same.exe")));
}

TEST(AuthenticodeTest, KeyFileSigningIsRefusedWithAReason) {
  platform::PublicKey key{};
  std::string error;
  EXPECT_FALSE(platform::GenerateSigningKey(Signed("new.key"), &key, &error));
  EXPECT_NE(error.find("Authenticode"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(platform::SignProgramFile(Signed("unsigned.exe"), Signed("a.key"), &key, &error));
  EXPECT_NE(error.find("Authenticode"), std::string::npos) << error;
}

}  // namespace
