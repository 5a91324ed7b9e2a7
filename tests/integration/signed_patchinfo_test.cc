// Signed patch information and SHA-256 patch digests end to end: the built
// launcher, signed and configured with launcher-tool, updates a temporary
// installation from nginx. A file that isn't signed by the launcher's
// signer, or that rolls the serial back, is refused with nothing in the
// installation changed; without the requirement plain files work as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "core/ini_table.h"
#include "engine/patch_info_rules.h"
#include "pack/sha256.h"
#include "platform/file_signature.h"
#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

constexpr int kUpdated = 0;
constexpr int kCancelled = 2;
const char kPatch1[] = "/patches/game(1.0-1.1).epk";

size_t Requests(const testing_support::NginxServer& nginx, const std::string& path) {
  size_t n = 0;
  for (const std::string& entry : nginx.AccessLog()) {
    auto fields = testing_support::NginxServer::Fields(entry);
    if (!fields.empty() && fields[0] == "GET " + path + " HTTP/1.1") ++n;
  }
  return n;
}

class SignedPatchInfoTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Tool("launcher-tool", {"keygen", dir_.Sub("key.pem")}, dir_.Sub("key.pem.pub")), 0);
    ASSERT_EQ(Tool("launcher-tool", {"keygen", dir_.Sub("other.pem")}, dir_.Sub("other.pem.pub")),
              0);
    dir_.WriteFile("game/launcher/launcher_table.ini",
                   TableText() + core::Utf8ToUtf16LeBytes(
                                     "PatchInfoNotTrusted=PatchInfoNotTrusted\r\n"
                                     "PatchInfoOutdated=PatchInfoOutdated\r\n"
                                     "PatchInfoExpired=PatchInfoExpired %s\r\n"
                                     "PatchInfoWeakDigest=PatchInfoWeakDigest\r\n"
                                     "ServerInfoNotTrusted=ServerInfoNotTrusted\r\n"));
    ASSERT_EQ(Tool("launcher-tool", {"sign-file", www_ + "/serverinfo.ini", "--key",
                                     dir_.Sub("key.pem"), "--role", "server-info"}),
              0);
    // Signed patch information names its patches by SHA-256.
    md5_lines_ = patch_lines_;
    patch_lines_.clear();
    for (const std::string& line : core::SplitList(md5_lines_, '\n')) {
      size_t equals = line.find('='), open = line.find('[');
      if (equals == std::string::npos || open == std::string::npos) continue;
      std::string bytes = ReadFileOrEmpty(www_ + "/patches/game(" + line.substr(0, equals) + "-" +
                                          line.substr(equals + 1, open - equals - 1) + ").epk");
      patch_lines_ += line.substr(0, open + 1) + pack::Sha256BytesHex(bytes.data(), bytes.size()) +
                      "]\n";
    }
  }

  // An expires= line `days` from now.
  static std::string Expires(int days) {
    return "expires=" +
           engine::FormatUtcTime(engine::WallClockSeconds() + int64_t{days} * 86400).substr(0, 10) +
           "\n";
  }

  // A fresh launcher program whose configuration block holds `block`,
  // signed with `key` (null: left unsigned).
  void InstallLauncher(const std::string& block, const char* key = "key.pem") {
    std::string program = install_ + "/launcher.x86_64";
    // A new file, not the old one overwritten: a process of a run before may
    // still be running it (a busy text file can't be written).
    fs::remove(program);
    fs::copy_file(Bin("launcher.x86_64"), program);
    std::string ini = dir_.WriteFile("block.ini", "[Launcher]\n" + block);
    ASSERT_EQ(Tool("launcher-tool", {"embed-config", program, ini}), 0);
    if (key) {
      ASSERT_EQ(Tool("launcher-tool", {"sign", program, dir_.Sub(key)}), 0);
    }
  }

  // Publishes the patch information file with `serial_line` (and an expiry
  // ten days on) and the patch list, signed with `key` (null: no .sig at
  // all) with launcher-tool's further arguments `sign_args`.
  void Publish(const std::string& serial_line, const char* key = "key.pem",
               const std::string& patch_lines = "",
               const std::vector<std::string>& sign_args = {}) {
    fs::remove(www_ + "/patchinfo.ini.sig");
    dir_.WriteFile("www/patchinfo.ini", "[version]\nlatest_launch=1\nlatest_game=1.2\n" +
                                            serial_line + Expires(10) + "url=" +
                                            nginx_->Url("/patches/") +
                                            "\nprefix=game\nsuffix=epk\n[patch]\n" +
                                            (patch_lines.empty() ? patch_lines_ : patch_lines));
    if (key) {
      std::vector<std::string> args = {"sign-file", www_ + "/patchinfo.ini", "--key",
                                       dir_.Sub(key)};
      args.insert(args.end(), sign_args.begin(), sign_args.end());
      ASSERT_EQ(Tool("launcher-tool", args), 0);
    }
  }

  // Signs the published file as it is, past launcher-tool's own rules.
  void SignAsItIs(const platform::SignatureScope& scope) {
    platform::PublicKey signer{};
    std::string error;
    ASSERT_TRUE(
        platform::SignFile(www_ + "/patchinfo.ini", dir_.Sub("key.pem"), scope, &signer, &error))
        << error;
  }

  // The public key of a key file, as keygen printed it.
  std::string Hex(const std::string& key) {
    return ReadFileOrEmpty(dir_.Sub(key + ".pub")).substr(0, 64);
  }

  std::string md5_lines_;

  // Every file of the installation with its bytes.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(install_)) {
      if (entry.is_regular_file()) files[entry.path().string()] = ReadFileOrEmpty(entry.path());
    }
    return files;
  }

  std::vector<std::string> Box(const std::string& key, const std::string& answer = "cancel") {
    return {"box\tError\t" + key + "\tretrycancel\t" + answer};
  }
};

TEST_F(SignedPatchInfoTest, SignedFileIsAppliedAndTheHighestSerialKept) {
  InstallLauncher("SignedPatchInfo=1\n");
  Publish("serial=5\n");
  EXPECT_EQ(RunLauncher(), kUpdated);
  ExpectTree("v3");
  EXPECT_EQ(Requests(*nginx_, "/patchinfo.ini.sig"), 1u);
  EXPECT_TRUE(Traced({"box"}).empty());
  EXPECT_NE(VersionIni().find("LocalGame=1.2\r\nPatchInfoSerial=5\r\n"), std::string::npos)
      << VersionIni();

  // The same file again is accepted and changes nothing; a higher serial
  // is recorded.
  std::string recorded = VersionIni();
  ClearTrace();
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_EQ(VersionIni(), recorded);
  Publish("serial = 12\n");
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_NE(VersionIni().find("PatchInfoSerial=12\r\n"), std::string::npos) << VersionIni();
}

TEST_F(SignedPatchInfoTest, RefusedFilesChangeNothingInTheInstallation) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* key;  // the box's text key
  } cases[] = {
      {"unsigned launcher",
       [&] {
         InstallLauncher("SignedPatchInfo=1\n", nullptr);
         Publish("serial=5\n");
       },
       "PatchInfoNotTrusted"},
      {"no signature record",
       [&] {
         Publish("serial=5\n", nullptr);
         fs::copy_file(www_ + "/patchinfo.ini", www_ + "/patchinfo.ini.sig");
       },
       "PatchInfoNotTrusted"},
      {"changed after signing",
       [&] {
         Publish("serial=5\n");
         std::string text = ReadFileOrEmpty(www_ + "/patchinfo.ini");
         text.replace(text.find("latest_game=1.2"), 15, "latest_game=1.1");
         dir_.WriteFile("www/patchinfo.ini", text);
       },
       "PatchInfoNotTrusted"},
      {"another signer", [&] { Publish("serial=5\n", "other.pem"); }, "PatchInfoNotTrusted"},
      {"lower serial",
       [&] {
         dir_.WriteFile("game/launcher/version.ini",
                        "[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\nPatchInfoSerial=7\r\n");
         Publish("serial=5\n");
       },
       "PatchInfoOutdated"},
      {"no serial", [&] { Publish(""); }, "PatchInfoOutdated"},
      // Above PatchInfoSerial=7, which the case "lower serial" recorded.
      {"expired",
       [&] {
         Publish("serial=9\n", nullptr);
         std::string text = ReadFileOrEmpty(www_ + "/patchinfo.ini");
         std::string dated = text;
         dated.replace(dated.find("expires="), Expires(10).size(), Expires(-2));
         dir_.WriteFile("www/patchinfo.ini", dated);
         SignAsItIs({platform::kRolePatchInfo, ""});
       },
       "PatchInfoExpired"},
      {"MD5 digests",
       [&] {
         Publish("serial=9\n", nullptr, md5_lines_);
         SignAsItIs({platform::kRolePatchInfo, ""});
       },
       "PatchInfoWeakDigest"},
      {"signed as server information",
       [&] { Publish("serial=9\n", "key.pem", "", {"--role", "server-info"}); },
       "PatchInfoNotTrusted"},
      {"signed for another channel",
       [&] {
         InstallLauncher("SignedPatchInfo=1\nChannel=live\n");
         Publish("serial=9\n", "key.pem", "", {"--channel", "beta"});
       },
       "PatchInfoNotTrusted"},
      {"legacy record where the block names a channel",
       [&] {
         InstallLauncher("SignedPatchInfo=1\nChannel=live\n");
         Publish("serial=9\n", "key.pem", "", {"--legacy"});
       },
       "PatchInfoNotTrusted"},
      {"an oversized signature (a valid record and more)",
       [&] {
         Publish("serial=9\n");
         std::string record = ReadFileOrEmpty(www_ + "/patchinfo.ini.sig");
         dir_.WriteFile("www/patchinfo.ini.sig", record + std::string(300000, '\0'));
       },
       "PatchInfoNotTrusted"},
      {"a key the block doesn't list",
       [&] {
         InstallLauncher("SignedPatchInfo=1\nSignerKeys=" + Hex("key.pem") + "\n");
         Publish("serial=9\n", "other.pem");
       },
       "PatchInfoNotTrusted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallLauncher("SignedPatchInfo=1\n");
    c.arrange();
    ClearTrace();
    auto before = Snapshot();
    EXPECT_EQ(RunLauncher(), kCancelled);
    ASSERT_EQ(Traced({"box"}).size(), 1u);
    EXPECT_EQ(Traced({"box"})[0].rfind("box\tError\t" + std::string(c.key), 0), 0u)
        << Traced({"box"})[0];
    EXPECT_TRUE(Traced({"post", "UM_UPDATE_DONE"}).empty());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Requests(*nginx_, kPatch1), 0u);
  }
}

// A signature that no mirror has ends the signature's download after one
// round instead of the endless rounds of other files; launcher.ini can't
// lift the requirement.
TEST_F(SignedPatchInfoTest, MissingSignatureIsRefusedAndLauncherIniCannotLiftIt) {
  dir_.WriteFile("game/launcher/launcher.ini",
                 "[Launcher]\nPatchInfo=" + nginx_->Url("/patchinfo.ini") + "\nServerInfo=" +
                     nginx_->Url("/serverinfo.ini") + "\nGameExe=demo-game\nSignedPatchInfo=0\n");
  InstallLauncher("SignedPatchInfo=1\n");
  Publish("serial=5\n", nullptr);
  auto before = Snapshot();
  EXPECT_EQ(RunLauncher(), kCancelled);
  EXPECT_EQ(Traced({"box"}), Box("PatchInfoNotTrusted"));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Requests(*nginx_, "/patchinfo.ini.sig"), 1u);
  EXPECT_EQ(Requests(*nginx_, kPatch1), 0u);
}

// Retry fetches the file and its signature again: once the operator has
// published a rightly signed file, the update goes on.
TEST_F(SignedPatchInfoTest, RetryAfterTheServerIsMendedGoesOn) {
  InstallLauncher("SignedPatchInfo=1\n");
  Publish("serial=5\n", "other.pem");
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, {}, /*terminal_stdin=*/true);
  uint64_t start = platform::NowMs();
  while (ReadFileOrEmpty(dir_.Sub("out.log")).find("PatchInfoNotTrusted") == std::string::npos &&
         platform::NowMs() - start < 30000) {
    platform::SleepMs(20);
  }
  Publish("serial=5\n");
  ASSERT_EQ(write(launcher.stdin_fd, "r\nn\n", 4), 4);
  EXPECT_EQ(Wait(launcher), kUpdated);
  EXPECT_EQ(Traced({"box"}), Box("PatchInfoNotTrusted", "retry"));
  EXPECT_EQ(Requests(*nginx_, "/patchinfo.ini"), 2u);
  EXPECT_EQ(Requests(*nginx_, "/patchinfo.ini.sig"), 2u);
  ExpectTree("v3");
}

TEST_F(SignedPatchInfoTest, WithoutTheRequirementPlainFilesWorkAsBefore) {
  // A block without the key, an unsigned launcher, no .sig, and a serial
  // below the recorded one: none of it matters.
  InstallLauncher("URL=http://news.example/\n", nullptr);
  dir_.WriteFile("game/launcher/version.ini",
                 "[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\nPatchInfoSerial=7\r\n");
  Publish("serial=1\n", nullptr);
  EXPECT_EQ(RunLauncher(), kUpdated);
  ExpectTree("v3");
  EXPECT_EQ(Requests(*nginx_, "/patchinfo.ini.sig"), 0u);
  EXPECT_EQ(VersionIni(), "[version]\r\nLocalLauncher=1\r\nLocalGame=1.2\r\nPatchInfoSerial=7\r\n");
}

// Patches listed with the SHA-256 that epktool mkpatch --sha256 prints: a
// local copy of the right length but the wrong bytes is found out and
// fetched again, as with MD5.
TEST_F(SignedPatchInfoTest, Sha256ItemsAreCheckedAndAWrongCopyFetchedAgain) {
  fs::create_directories(dir_.Sub("sha"));
  std::string lines;
  const char* steps[][4] = {{"v1", "v2", "1.0", "1.1"}, {"v2", "v3", "1.1", "1.2"}};
  for (const auto& s : steps) {
    std::string out = dir_.Sub("mkpatch.out");
    ASSERT_EQ(Tool("epktool",
                   {"mkpatch", assets_->dir.Sub(s[0]), assets_->dir.Sub(s[1]), dir_.Sub("sha"),
                    "--from", s[2], "--to", s[3], "--sha256"},
                   out),
              0);
    std::string line = ReadFileOrEmpty(out);
    std::string file = dir_.Sub(std::string("sha/game(") + s[2] + "-" + s[3] + ").epk");
    std::string sum_file = dir_.Sub("sum.out");
    ASSERT_EQ(std::system(("sha256sum '" + file + "' > '" + sum_file + "'").c_str()), 0);
    EXPECT_EQ(line, std::string(s[2]) + "=" + s[3] + "[" + ReadFileOrEmpty(sum_file).substr(0, 64) +
                        "]\n");
    fs::copy_file(file, www_ + "/patches/" + fs::path(file).filename().string(),
                  fs::copy_options::overwrite_existing);
    lines += line;
  }
  Publish("", nullptr, lines);
  size_t size = ReadFileOrEmpty(www_ + kPatch1).size();
  dir_.WriteFile("game/launcher/game(1.0-1.1).epk", std::string(size, 'x'));
  EXPECT_EQ(RunLauncher(), kUpdated);
  // The wrong copy counts as complete (one request), then a whole fetch.
  EXPECT_EQ(Requests(*nginx_, kPatch1), 2u);
  EXPECT_EQ(EngineStatus(), (std::vector<std::string>{"CheckingMD5", "CheckingMD5", "Decompressing",
                                                      "CheckingMD5", "Decompressing", "UpdateOK"}));
  ExpectTree("v3");
}

// The server information file is kept only with its own signature, for its
// role; otherwise the saved copy stays, the player is told, and the
// installation is byte for byte as it was.
TEST_F(SignedPatchInfoTest, ServerInformationIsKeptOnlyWhenSigned) {
  InstallLauncher("SignedPatchInfo=1\n");
  Publish("serial=5\n");
  const std::string copy = install_ + "/launcher/borough_config.ini";
  ASSERT_EQ(RunLauncher(), kUpdated);
  EXPECT_EQ(ReadFileOrEmpty(copy), "[server]\r\nname=demo\r\n");
  EXPECT_TRUE(Traced({"box"}).empty());
  const std::string sign_server = www_ + "/serverinfo.ini";
  auto sign = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"sign-file", sign_server, "--key", dir_.Sub("key.pem")};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(Tool("launcher-tool", args), 0);
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"unsigned", [&] {
         dir_.WriteFile("www/serverinfo.ini", "[server]\r\nname=evil\r\n");
         fs::remove(sign_server + ".sig");
       }},
      {"changed after signing", [&] {
         sign({"--role", "server-info"});
         dir_.WriteFile("www/serverinfo.ini", "[server]\r\nname=changed\r\n");
       }},
      {"signed as patch information", [&] {
         dir_.WriteFile("www/serverinfo.ini", "[server]\r\nname=evil\r\n");
         sign({"--role", "patch-info", "--no-expiry"});
       }},
      {"signed by another key", [&] {
         dir_.WriteFile("www/serverinfo.ini", "[server]\r\nname=evil\r\n");
         ASSERT_EQ(Tool("launcher-tool", {"sign-file", sign_server, "--key", dir_.Sub("other.pem"),
                                          "--role", "server-info"}),
                   0);
       }},
      {"larger than 1 MiB, signed", [&] {
         dir_.WriteFile("www/serverinfo.ini", "[server]\r\nname=" + std::string(1100000, 'x'));
         sign({"--role", "server-info"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ClearTrace();
    auto before = Snapshot();
    EXPECT_EQ(RunLauncher(), kUpdated);
    EXPECT_EQ(Traced({"box"}),
              std::vector<std::string>{"box\tWarning\tServerInfoNotTrusted\tok\tok"});
    EXPECT_EQ(Snapshot(), before);
  }
  dir_.WriteFile("www/serverinfo.ini", "[server]\r\nname=moved\r\n");
  sign({"--role", "server-info"});
  ClearTrace();
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_EQ(ReadFileOrEmpty(copy), "[server]\r\nname=moved\r\n");
  EXPECT_TRUE(Traced({"box"}).empty());
}

// Rotating the signing key end to end: a launcher whose block lists both
// keys takes a file from either; one that lists only the new key refuses
// the old key's file and changes nothing.
TEST_F(SignedPatchInfoTest, KeyRotationEndToEnd) {
  const std::string both = "SignerKeys=" + Hex("key.pem") + "," + Hex("other.pem") + "\n";
  const std::string new_only = "SignerKeys=" + Hex("other.pem") + "\n";
  ASSERT_EQ(Tool("launcher-tool", {"sign-file", www_ + "/serverinfo.ini", "--key",
                                   dir_.Sub("other.pem"), "--role", "server-info"}),
            0);
  struct Case {
    const char* name;
    std::string block;
    const char* launcher_key;
    const char* file_key;
    bool accepted;
  } cases[] = {
      {"both keys, file by the new", both, "key.pem", "other.pem", true},
      {"both keys, file by the old", both, "key.pem", "key.pem", true},
      {"new key only, file by the old", new_only, "other.pem", "key.pem", false},
      {"new key only, file by the new", new_only, "other.pem", "other.pem", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("game/launcher/version.ini", "[version]\r\nLocalLauncher=1\r\nLocalGame=1.2\r\n");
    InstallLauncher("SignedPatchInfo=1\n" + c.block, c.launcher_key);
    Publish("serial=5\n", c.file_key);
    ClearTrace();
    // The previous case's downloads are no part of the installation.
    fs::remove(install_ + "/launcher/patchinfo.ini");
    fs::remove(install_ + "/launcher/patchinfo.ini.sig");
    auto before = Snapshot();
    EXPECT_EQ(RunLauncher(), c.accepted ? kUpdated : kCancelled);
    if (c.accepted) {
      EXPECT_NE(VersionIni().find("PatchInfoSerial=5"), std::string::npos);
    } else {
      EXPECT_EQ(Traced({"box"}), Box("PatchInfoNotTrusted"));
      EXPECT_EQ(Snapshot(), before);
    }
  }
}

// A mirror out of step during a roll-out (a new .sig, its file missing):
// the signature is fetched first from the mirror that served the file, so
// the consistent pair on the other mirror is accepted.
TEST_F(SignedPatchInfoTest, SignatureComesFromTheMirrorThatServedTheFile) {
  InstallLauncher("SignedPatchInfo=1\n");
  Publish("serial=5\n");
  fs::create_directories(www_ + "/m1");
  fs::create_directories(www_ + "/m2");
  fs::copy_file(www_ + "/patchinfo.ini", www_ + "/m2/patchinfo.ini");
  fs::copy_file(www_ + "/patchinfo.ini.sig", www_ + "/m2/patchinfo.ini.sig");
  Publish("serial=6\n");  // the new pair, of which m1 has only the .sig
  fs::copy_file(www_ + "/patchinfo.ini.sig", www_ + "/m1/patchinfo.ini.sig");
  dir_.WriteFile("game/launcher/launcher.ini",
                 "[Launcher]\nPatchInfo=" + nginx_->Url("/m1/patchinfo.ini") + "," +
                     nginx_->Url("/m2/patchinfo.ini") + "\nServerInfo=" +
                     nginx_->Url("/serverinfo.ini") + "\nGameExe=demo-game\n");
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_TRUE(Traced({"box"}).empty());
  EXPECT_EQ(Requests(*nginx_, "/m1/patchinfo.ini.sig"), 0u);
  EXPECT_EQ(Requests(*nginx_, "/m2/patchinfo.ini.sig"), 1u);
  EXPECT_NE(VersionIni().find("PatchInfoSerial=5"), std::string::npos);
  ExpectTree("v3");
}

}  // namespace
}  // namespace engine_testing
