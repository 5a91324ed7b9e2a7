// Signed patch information without a server: the serial rule, the check of
// a file and its signature against the launcher's signer, the signatures'
// mirror list, the requirement's only source (the configuration block), and
// the choice of digest by its length.
#include "engine/patch_info_trust.h"

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/text.h"
#include "engine/embedded_config.h"
#include "engine/patch_digest.h"
#include "engine/process.h"
#include "engine/small_fetch.h"
#include "pack/md5.h"
#include "pack/sha256.h"
#include "platform/signature.h"
#include "platform/file_signature.h"
#include "tests/support/seed_key.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

using testing_support::TempDir;

TEST(PatchInfoSerialTest, SerialsAreDecimalDigitsWithinSixtyFourBits) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {" 0042\t", true, 42},
      {"18446744073709551615", true, 18446744073709551615ull},
      {"18446744073709551616", false, 0},
      {"00000000000000000000001", false, 0},  // more than 20 digits
      {"", false, 0},
      {"  ", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {"1 2", false, 0},
      {"0x10", false, 0},
      {"12a", false, 0},
  };
  for (const Case& c : cases) {
    uint64_t value = 7;
    EXPECT_EQ(ParseSerial(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 7) << c.text;
  }
}

TEST(PatchInfoSerialTest, ALowerOrMissingSerialIsOutdated) {
  struct Case {
    const char* offered;
    const char* recorded;
    PatchInfoVerdict verdict;
  } cases[] = {
      {"5", "", PatchInfoVerdict::kAccepted},   // nothing recorded yet
      {"5", "5", PatchInfoVerdict::kAccepted},  // the same file again
      {"6", "5", PatchInfoVerdict::kAccepted},
      {"10", "9", PatchInfoVerdict::kAccepted},  // numbers, not texts
      {"4", "5", PatchInfoVerdict::kOutdated},
      {"9", "10", PatchInfoVerdict::kOutdated},
      {"", "5", PatchInfoVerdict::kOutdated},
      {"", "", PatchInfoVerdict::kOutdated},  // signed files carry one
      {"five", "", PatchInfoVerdict::kOutdated},
      {"0", "garbage", PatchInfoVerdict::kAccepted},  // a damaged record counts as 0
  };
  for (const Case& c : cases) {
    uint64_t serial = 99;
    EXPECT_EQ(CheckSerial(c.offered, c.recorded, &serial), c.verdict)
        << c.offered << " vs " << c.recorded;
    if (c.verdict == PatchInfoVerdict::kAccepted) {
      EXPECT_EQ(std::to_string(serial), c.offered);
    } else {
      EXPECT_EQ(serial, 99u);
    }
  }
}

TEST(PatchInfoSerialTest, SignaturesLieBesideEveryMirrorsFile) {
  EXPECT_EQ(SignatureUrlList("http://a/p.ini"), "http://a/p.ini.sig");
  EXPECT_EQ(SignatureUrlList("http://a/p.ini, http://b/x/p.ini?v=2,,"),
            "http://a/p.ini.sig,http://b/x/p.ini.sig?v=2");
  EXPECT_EQ(SignatureUrlList("\"http://a/p,1.ini\",http://b/p.ini"),
            "\"http://a/p,1.ini.sig\",http://b/p.ini.sig");
  EXPECT_EQ(SignatureUrlList(""), "");
  // Always the same host, and a path of its own: never the file itself.
  EXPECT_EQ(SignatureUrlList("http://h/p.ini#top"), "http://h/p.ini.sig#top");
  EXPECT_EQ(SignatureUrlList("http://h/p.ini?a#b?c"), "http://h/p.ini.sig?a#b?c");
  EXPECT_EQ(SignatureUrlList("http://a."), "http://a./.sig");
  EXPECT_EQ(SignatureUrlList("http://a:81?v=1"), "http://a:81/.sig?v=1");
  EXPECT_EQ(SignatureUrlList("\thttp://b/p.ini \r\n"), "http://b/p.ini.sig");
}

// The signature is fetched first from the mirror that served the file.
TEST(PatchInfoSerialTest, MirrorThatServedTheFileComesFirst) {
  struct Case {
    const char* list;
    int first;
    const char* out;
  } cases[] = {
      {"http://a/p,http://b/p,http://c/p", 1, "http://b/p,http://a/p,http://c/p"},
      {"http://a/p,http://b/p,http://c/p", 2, "http://c/p,http://a/p,http://b/p"},
      {"http://a/p, http://b/p", 0, "http://a/p,http://b/p"},
      {"\"http://a/p,1\",http://b/p", 1, "http://b/p,\"http://a/p,1\""},
      {"http://a/p,http://b/p", -1, "http://a/p,http://b/p"},  // none completed
      {"http://a/p,http://b/p", 5, "http://a/p,http://b/p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MirrorFirst(c.list, c.first), c.out) << c.list << " " << c.first;
  }
}

class PatchInfoCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("key.pem", testing_support::SeedKeyPem(testing_support::TestSeed(0)));
    dir_.WriteFile("other.pem", testing_support::SeedKeyPem(testing_support::TestSeed(2)));
    ASSERT_TRUE(platform::Ed25519PublicKey(testing_support::TestSeed(0), &key_));
    trust_.keys = {key_};
    trust_.now_seconds = kNow;
    trust_.build_seconds = kNow - 86400;
  }

  // Writes the patch information file with `lines` in [version] and signs it.
  std::string Publish(const std::string& lines, const char* key = "key.pem",
                      const std::string& patch = kSha256Entry,
                      const platform::SignatureScope& scope = {platform::kRolePatchInfo, ""}) {
    std::string path = dir_.WriteFile(
        "patchinfo.ini", "[version]\r\nlatest_game=1.2\r\n" + lines + "[patch]\r\n" + patch);
    platform::PublicKey signer{};
    std::string error;
    EXPECT_TRUE(platform::SignFile(path, dir_.Sub(key), scope, &signer, &error)) << error;
    return path;
  }

  PatchInfoVerdict Check(const std::string& path, const char* recorded, uint64_t* serial) {
    PatchInfoFacts facts;
    PatchInfoVerdict verdict = CheckPatchInfo(path, path + ".sig", trust_, recorded, &facts);
    *serial = facts.serial;
    return verdict;
  }

  static constexpr int64_t kNow = 1797000000;  // 2026-12-11 14:40 UTC
  static inline const std::string kSha256Entry =
      "1.0=1.2[" + std::string(64, 'a') + "]\r\n";
  TempDir dir_;
  platform::PublicKey key_{};
  PatchInfoTrust trust_;
};

TEST_F(PatchInfoCheckTest, OnlyATrustedSignerWithACurrentSerialIsAccepted) {
  uint64_t serial = 0;
  std::string path = Publish("serial = 12\r\n");
  EXPECT_EQ(Check(path, "", &serial), PatchInfoVerdict::kAccepted);
  EXPECT_EQ(serial, 12u);
  EXPECT_EQ(Check(path, "12", &serial), PatchInfoVerdict::kAccepted);
  EXPECT_EQ(Check(path, "13", &serial), PatchInfoVerdict::kOutdated);
  // The serial is covered by the signature: raising it breaks it.
  dir_.WriteFile("patchinfo.ini", "[version]\r\nlatest_game=1.2\r\nserial=13\r\n[patch]\r\n");
  EXPECT_EQ(Check(path, "13", &serial), PatchInfoVerdict::kNotTrusted);

  EXPECT_EQ(Check(Publish("", "key.pem"), "", &serial), PatchInfoVerdict::kOutdated);
  EXPECT_EQ(Check(Publish("serial=12\r\n", "other.pem"), "", &serial),
            PatchInfoVerdict::kNotTrusted);
  path = Publish("serial=12\r\n");
  std::remove((path + ".sig").c_str());
  EXPECT_EQ(Check(path, "", &serial), PatchInfoVerdict::kNotTrusted);
  // No trusted key (an unsigned launcher, a malformed list) accepts nothing.
  path = Publish("serial=12\r\n");
  trust_.keys.clear();
  EXPECT_EQ(Check(path, "", &serial), PatchInfoVerdict::kNotTrusted);
}

// Every refusal of a validly signed file, each with its own verdict: role
// and channel, digests, expiry and the clock. kNow is the clock.
TEST_F(PatchInfoCheckTest, RoleChannelDigestAndExpiryTable) {
  const std::string md5_entry = "1.0=1.2[" + std::string(32, 'a') + "]\r\n";
  struct Case {
    const char* name;
    std::string lines, patch;
    platform::SignatureScope scope;
    std::string channel;  // the block's
    int64_t build_seconds;
    PatchInfoVerdict verdict;
  } cases[] = {
      {"fresh", "serial=1\r\nexpires=2026-12-20T00:00:00Z\r\n", kSha256Entry,
       {platform::kRolePatchInfo, ""}, "", kNow - 86400, PatchInfoVerdict::kAccepted},
      {"no expiry", "serial=1\r\n", kSha256Entry, {platform::kRolePatchInfo, ""}, "",
       kNow - 86400, PatchInfoVerdict::kAccepted},
      {"expired a day and more ago", "serial=1\r\nexpires=2026-12-10\r\n", kSha256Entry,
       {platform::kRolePatchInfo, ""}, "", kNow - 86400, PatchInfoVerdict::kExpired},
      {"expired within the skew", "serial=1\r\nexpires=2026-12-11T14:00:00Z\r\n", kSha256Entry,
       {platform::kRolePatchInfo, ""}, "", kNow - 86400, PatchInfoVerdict::kAccepted},
      {"expiry not a time", "serial=1\r\nexpires=next week\r\n", kSha256Entry,
       {platform::kRolePatchInfo, ""}, "", kNow - 86400, PatchInfoVerdict::kExpired},
      {"clock before the build", "serial=1\r\nexpires=2026-12-20\r\n", kSha256Entry,
       {platform::kRolePatchInfo, ""}, "", kNow + 3 * 86400, PatchInfoVerdict::kClockWrong},
      {"MD5 digest", "serial=1\r\n", md5_entry, {platform::kRolePatchInfo, ""}, "",
       kNow - 86400, PatchInfoVerdict::kWeakDigest},
      {"no digest", "serial=1\r\n", "1.0=1.2[]\r\n", {platform::kRolePatchInfo, ""}, "",
       kNow - 86400, PatchInfoVerdict::kWeakDigest},
      {"server information signature", "serial=1\r\n", kSha256Entry,
       {platform::kRoleServerInfo, ""}, "", kNow - 86400, PatchInfoVerdict::kNotTrusted},
      {"another channel", "serial=1\r\n", kSha256Entry, {platform::kRolePatchInfo, "beta"},
       "live", kNow - 86400, PatchInfoVerdict::kNotTrusted},
      {"its channel", "serial=1\r\n", kSha256Entry, {platform::kRolePatchInfo, "beta"}, "beta",
       kNow - 86400, PatchInfoVerdict::kAccepted},
      {"legacy record, no channel", "serial=1\r\n", kSha256Entry, {"", ""}, "", kNow - 86400,
       PatchInfoVerdict::kAccepted},
      {"legacy record, a channel", "serial=1\r\n", kSha256Entry, {"", ""}, "beta", kNow - 86400,
       PatchInfoVerdict::kNotTrusted},
  };
  for (const Case& c : cases) {
    std::string path = Publish(c.lines, "key.pem", c.patch, c.scope);
    trust_.channel = c.channel;
    trust_.build_seconds = c.build_seconds;
    uint64_t serial = 0;
    EXPECT_EQ(Check(path, "", &serial), c.verdict) << c.name;
  }
}

// Only the configuration block, which the program's signature covers, can
// ask for signed patch information; launcher.ini can neither ask nor stop it.
TEST(PatchInfoRequirementTest, OnlyTheConfigurationBlockSetsIt) {
  core::SetAppName("launcher");
  struct Case {
    const char* block;  // null: no block
    const char* launcher_ini;
    bool required;
  } cases[] = {
      {"SignedPatchInfo=1", "", true},
      {"SignedPatchInfo=1", "SignedPatchInfo=0", true},
      {"SignedPatchInfo=10", "", true},
      {"SignedPatchInfo=0", "SignedPatchInfo=1", false},
      {"SignedPatchInfo=yes", "", false},
      {"PatchInfo=http://a/p.ini", "SignedPatchInfo=1", false},
      {nullptr, "SignedPatchInfo=1", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.WriteFile(
        "Game/launcher/launcher.ini",
        std::string("[Launcher]\r\nPatchInfo=http://a/p.ini\r\nGameExe=g\r\n") + c.launcher_ini);
    dir.WriteFile("Game/launcher/version.ini", "[version]\r\nLocalGame=1.0\r\n");
    std::string block;
    if (c.block) {
      std::string text = std::string("\xFF\xFE") +
                         core::Utf8ToUtf16LeBytes(std::string("[Launcher]\r\n") + c.block);
      ASSERT_TRUE(MakeConfigBlock(text, &block));
    }
    ProcessOptions options;
    options.embedded_config_source = dir.WriteFile("program", "program bytes" + block);
    Process p(dir.Sub("Game/launcher.x86_64"), std::nullopt, options);
    ASSERT_TRUE(p.config().loaded);
    EXPECT_EQ(p.config().signedPatchInfo, c.required) << (c.block ? c.block : "no block");
  }
}

TEST(PatchDigestTest, SixtyFourDigitsAreASha256AndThirtyTwoAnMd5) {
  TempDir dir;
  std::string bytes(70000, 'p');
  std::string path = dir.WriteFile("game(1.0-1.1).epk", bytes);
  std::string md5 = pack::DigestBytesHex(bytes.data(), bytes.size());
  std::string sha = pack::Sha256BytesHex(bytes.data(), bytes.size());
  EXPECT_TRUE(PatchDigestMatches(path, md5));
  EXPECT_TRUE(PatchDigestMatches(path, sha));
  std::string wrong_sha = sha;
  wrong_sha[63] = wrong_sha[63] == '0' ? '1' : '0';
  for (const std::string& wrong :
       {wrong_sha, sha.substr(0, 32), md5 + md5, md5.substr(0, 31), std::string("")}) {
    EXPECT_FALSE(PatchDigestMatches(path, wrong)) << wrong;
  }
  EXPECT_FALSE(PatchDigestMatches(dir.Sub("missing"), sha));
  EXPECT_FALSE(PatchDigestMatches(dir.WriteFile("empty", ""), pack::Sha256BytesHex("", 0)));
}

}  // namespace
}  // namespace engine
