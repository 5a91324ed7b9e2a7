// The trusted signer keys: reading SignerKeys, the block's trust settings,
// and key rotation the way trusted update systems test it (old key only,
// both, new only after rotation, a removed key refused, a duplicate counted
// once), for data files and for new programs alike.
#include "engine/signer_keys.h"

#include <gtest/gtest.h>

#include "core/ini_table.h"
#include "core/text.h"
#include "engine/block_trust.h"
#include "engine/process.h"
#include "platform/file_signature.h"
#include "platform/signature.h"
#include "tests/support/seed_key.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

using testing_support::TempDir;

platform::PublicKey Key(int which) {
  platform::PublicKey key{};
  EXPECT_TRUE(platform::Ed25519PublicKey(testing_support::TestSeed(which), &key));
  return key;
}

std::string Hex(int which) { return platform::PublicKeyHex(Key(which)); }

TEST(SignerKeysTest, ListsOfUpToFourDistinctKeys) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    size_t count;
  } cases[] = {
      {"one", Hex(0), true, 1},
      {"two with blanks and an empty item", " " + Hex(0) + " ,, " + Hex(1) + " ", true, 2},
      {"a duplicate counted once", Hex(0) + "," + Hex(0), true, 1},
      {"four distinct and repeats",
       Hex(0) + "," + Hex(1) + "," + Hex(0) + "," + Hex(2) + "," + std::string(64, 'a') + "," +
           Hex(1),
       true, 4},
      {"five distinct", Hex(0) + "," + Hex(1) + "," + Hex(2) + "," + std::string(64, 'a') + "," +
                            std::string(64, 'b'),
       false, 0},
      {"upper case", std::string(64, 'A'), true, 1},
      {"a short key", Hex(0).substr(2), false, 0},
      {"not hexadecimal", "z" + Hex(0).substr(1), false, 0},
      {"empty", "", false, 0},
      {"blanks and commas only", " , ", false, 0},
  };
  for (const Case& c : cases) {
    std::vector<platform::PublicKey> keys = {Key(2)};
    std::string error;
    EXPECT_EQ(ParseSignerKeys(c.text, &keys, &error), c.ok) << c.name;
    EXPECT_EQ(keys.size(), c.ok ? c.count : 1) << c.name;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
  std::vector<platform::PublicKey> keys;
  std::string error;
  ASSERT_TRUE(ParseSignerKeys(Hex(1) + "," + Hex(0), &keys, &error));
  EXPECT_EQ(FormatSignerKeys(keys), Hex(1) + "," + Hex(0));
}

TEST(BlockTrustTest, ReadsTheSettingsAndDropsPlainPagesWhenSigned) {
  struct Case {
    std::string block;
    bool malformed;
    size_t keys;
    const char* channel;
    const char* pages;
  } cases[] = {
      {"", false, 0, "", "https://news.example/,https://b.example/"},
      {"SignerKeys=" + Hex(0) + "\nChannel=beta\n", false, 1, "beta",
       "https://news.example/,https://b.example/"},
      {"SignerKeys=nonsense\n", true, 0, "", "https://news.example/,https://b.example/"},
      {"AllowPlainPage=1\n", false, 0, "",
       "https://news.example/, HTTP://plain.example/,https://b.example/"},
  };
  for (const Case& c : cases) {
    core::IniTable table;
    std::string text = "\xFF\xFE" + core::Utf8ToUtf16LeBytes("[Launcher]\r\n" + c.block);
    ASSERT_TRUE(table.LoadText(text.data(), text.size()));
    Configuration config;
    config.signedPatchInfo = true;
    config.webPageUrls = "https://news.example/, HTTP://plain.example/,https://b.example/";
    ReadBlockTrust(table, &config);
    EXPECT_EQ(config.signerKeysMalformed, c.malformed) << c.block;
    EXPECT_EQ(config.signerKeys.size(), c.keys) << c.block;
    EXPECT_EQ(config.channel, c.channel) << c.block;
    EXPECT_EQ(AllowedPageUrls(config), c.pages) << c.block;
  }
  // Without signed patch information every page stays, as before.
  Configuration plain;
  plain.webPageUrls = "http://news.example/";
  EXPECT_EQ(AllowedPageUrls(plain), "http://news.example/");
}

// Keys 0 (old) and 1 (new); a launcher signed by `signer` whose block lists
// `block` trusts a file or a new program signed by each key, or not.
TEST(SignerKeysTest, RotationTable) {
  TempDir dir;
  std::string pem[2] = {
      dir.WriteFile("old.pem", testing_support::SeedKeyPem(testing_support::TestSeed(0))),
      dir.WriteFile("new.pem", testing_support::SeedKeyPem(testing_support::TestSeed(1)))};
  std::string file = dir.WriteFile("patchinfo.ini", "[version]\nserial=1\n");
  std::string program[2];
  for (int k = 0; k < 2; ++k) {
    platform::PublicKey signer{};
    std::string error;
    program[k] = dir.WriteFile("new-launcher-" + std::to_string(k), "program bytes");
    ASSERT_TRUE(platform::SignProgramFile(program[k], pem[k], &signer, &error)) << error;
  }
  const platform::SignatureScope scope{platform::kRolePatchInfo, ""};
  struct Case {
    const char* name;
    int signer;  // of the running launcher
    std::vector<platform::PublicKey> block;
    bool old_trusted, new_trusted;
  } cases[] = {
      {"old key only (no list: the launcher's own key)", 0, {}, true, false},
      {"old key only, listed", 0, {Key(0)}, true, false},
      {"both keys during the rotation", 0, {Key(0), Key(1)}, true, true},
      {"both keys, launcher already signed by the new one", 1, {Key(0), Key(1)}, true, true},
      {"new key only after the rotation", 1, {Key(1)}, false, true},
      {"the old key removed, launcher still signed by it", 0, {Key(1)}, false, true},
  };
  for (const Case& c : cases) {
    std::string launcher = program[c.signer];
    std::vector<platform::PublicKey> trusted = TrustedSignerKeys(c.block, launcher);
    for (int k = 0; k < 2; ++k) {
      bool expected = k == 0 ? c.old_trusted : c.new_trusted;
      platform::PublicKey signer{};
      std::string error;
      ASSERT_TRUE(platform::SignFile(file, pem[k], scope, &signer, &error)) << error;
      EXPECT_EQ(platform::FileSignedByTrustedKey(file, file + ".sig", scope, trusted), expected)
          << c.name << ", file by key " << k;
      EXPECT_EQ(platform::ProgramSignedByTrustedSigner(program[k], launcher, c.block), expected)
          << c.name << ", program by key " << k;
    }
  }
  // An unsigned launcher trusts nothing, whatever its block lists.
  std::string unsigned_launcher = dir.WriteFile("plain", "program bytes");
  EXPECT_TRUE(TrustedSignerKeys({Key(0)}, unsigned_launcher).empty());
  EXPECT_FALSE(platform::ProgramSignedByTrustedSigner(program[0], unsigned_launcher, {Key(0)}));
}

}  // namespace
}  // namespace engine
