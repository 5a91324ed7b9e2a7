// launcher-tool's configuration commands, run as the operators run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ini_table.h"
#include "core/text.h"
#include "engine/embedded_config.h"
#include "engine/process.h"
#include "platform/file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

class LauncherToolTest : public testing::Test {
 protected:
  // Runs launcher-tool; standard output to out.txt, errors to err.txt.
  int Tool(const std::vector<std::string>& arguments) {
    return testing_support::RunProgram(testing_support::BinDir() + "/launcher-tool", arguments,
                                       dir_.Sub("out.txt"), dir_.Sub("err.txt"));
  }
  std::string Out() { return ReadFileOrEmpty(dir_.Sub("out.txt")); }
  std::string Err() { return ReadFileOrEmpty(dir_.Sub("err.txt")); }

  // A program file: a copy of a built program, so that its own bytes hold
  // the code that searches for the block.
  std::string Program() {
    std::string path = dir_.Sub("launcher.x86_64");
    if (!fs::exists(path)) fs::copy_file(testing_support::BinDir() + "/launcher-tool", path);
    return path;
  }

  TempDir dir_;
};

TEST_F(LauncherToolTest, HelpAndUsage) {
  EXPECT_EQ(Tool({"--help"}), 0);
  for (const char* command : {"embed-config", "show-config", "keygen", "sign", "verify"}) {
    EXPECT_NE(Out().find(command), std::string::npos) << command;
  }
  EXPECT_EQ(Tool({}), 2);
  EXPECT_EQ(Tool({"frobnicate"}), 2);
  EXPECT_EQ(Tool({"embed-config", Program()}), 2);
  EXPECT_EQ(Tool({"show-config", Program()}), 1);  // no block yet
  EXPECT_NE(Err().find("no configuration block"), std::string::npos);
}

TEST_F(LauncherToolTest, EverySubcommandHasHelpAndNeverWritesToAnOptionName) {
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir_.path());  // where a file named after an option would land
  const char* commands[] = {"embed-config", "show-config", "keygen",     "sign",
                            "verify",       "sign-file",   "verify-file"};
  for (const char* command : commands) {
    for (const char* help : {"--help", "-h"}) {
      EXPECT_EQ(Tool({command, help}), 0) << command << " " << help;
      EXPECT_EQ(Out().rfind(std::string("usage: launcher-tool ") + command + " ", 0), 0u)
          << command << ": " << Out();
    }
    EXPECT_EQ(Tool({command, "x", "--bogus"}), 2) << command;
    EXPECT_NE(Err().find("unknown option --bogus"), std::string::npos) << command << Err();
  }
  // Option-looking words in file places, and options that lack their value.
  const std::vector<std::vector<std::string>> misuses = {
      {"keygen", "-k"},
      {"keygen", "--out"},
      {"sign", "prog", "--key"},
      {"sign-file", "prog", "--key"},
      {"sign-file", "prog", "--key", "--keyfile"},
      {"embed-config", "prog", "ini", "-o"},
      {"embed-config", "prog", "ini", "-o", "-x"},
      {"verify", "prog", "--signer"},
  };
  for (const auto& words : misuses) {
    EXPECT_EQ(Tool(words), 2) << words[0] << " " << words.back();
  }
  for (const char* name : {"--help", "-h", "-k", "--out", "--key", "--keyfile", "-o", "-x"}) {
    EXPECT_FALSE(fs::exists(dir_.Sub(name))) << name;
  }
  // After "--" a name that starts with "-" is a file name.
  EXPECT_EQ(Tool({"keygen", "--", "-k"}), 0) << Err();
  EXPECT_TRUE(fs::exists(dir_.Sub("-k")));
  fs::current_path(old_cwd);
}

TEST_F(LauncherToolTest, EmbedShowAndReplace) {
  std::string program = Program();
  const std::string original = ReadFileOrEmpty(program);
  std::string ini = dir_.WriteFile("launcher.ini",
                                   "\xEF\xBB\xBF[Launcher]\r\nPatchInfo=http://h/patchinfo.ini\r\n"
                                   "URL=http://news/,\"http://a,b/\"\r\n");
  ASSERT_EQ(Tool({"embed-config", program, ini}), 0) << Err();
  EXPECT_EQ(Tool({"show-config", program}), 0);
  EXPECT_EQ(
      Out(),
      "[Launcher]\r\nPatchInfo=http://h/patchinfo.ini\r\nURL=http://news/,\"http://a,b/\"\r\n");
  EXPECT_EQ(platform::FileMode(program) & 0111, 0111);  // still a program

  // The engine reads what the tool wrote.
  {
    TempDir install;
    install.WriteFile("launcher/launcher.ini", "[Launcher]\nURL=from-ini\n");
    install.WriteFile("launcher/version.ini", "[version]\n");
    engine::ProcessOptions options;
    options.embedded_config_source = program;
    engine::Process p(install.Sub("launcher.x86_64"), std::nullopt, options);
    EXPECT_EQ(p.config().patchInfoUrl, "http://h/patchinfo.ini");
    EXPECT_EQ(p.config().webPageUrls, "http://news/,\"http://a,b/\"");
  }

  // Embedding again replaces the block rather than adding a second one.
  std::string ini2 = dir_.WriteFile("launcher2.ini", "[Launcher]\nPatchInfo=http://other/\n");
  ASSERT_EQ(Tool({"embed-config", program, ini2}), 0);
  EXPECT_NE(Err().find("replaced"), std::string::npos);
  std::string block;
  ASSERT_TRUE(engine::MakeConfigBlock(
      "\xFF\xFE" + core::Utf8ToUtf16LeBytes("[Launcher]\nPatchInfo=http://other/\n"), &block));
  std::string now = ReadFileOrEmpty(program);
  EXPECT_EQ(now.size(), original.size() + block.size());
  EXPECT_TRUE(now == original + block);

  // -o writes elsewhere and leaves the program alone.
  ASSERT_EQ(Tool({"embed-config", program, ini, "-o", dir_.Sub("out.x86_64")}), 0);
  EXPECT_TRUE(ReadFileOrEmpty(program) == original + block);
  EXPECT_EQ(Tool({"show-config", dir_.Sub("out.x86_64")}), 0);
  EXPECT_NE(Out().find("http://h/patchinfo.ini"), std::string::npos);
}

TEST_F(LauncherToolTest, EmbeddingIntoASignedProgramDropsTheSignature) {
  std::string program = Program();
  const std::string original = ReadFileOrEmpty(program);
  ASSERT_EQ(Tool({"keygen", dir_.Sub("key.pem")}), 0);
  ASSERT_EQ(Tool({"sign", program, dir_.Sub("key.pem")}), 0);
  std::string ini = dir_.WriteFile("launcher.ini", "[Launcher]\nPatchInfo=http://h/\n");
  ASSERT_EQ(Tool({"embed-config", program, ini}), 0);
  EXPECT_NE(Err().find("sign"), std::string::npos);
  EXPECT_TRUE(ReadFileOrEmpty(program).compare(0, original.size(), original) == 0);
  // Signed again, it verifies, and the block is still read.
  ASSERT_EQ(Tool({"sign", program, dir_.Sub("key.pem")}), 0);
  EXPECT_EQ(Tool({"verify", program}), 0);
  EXPECT_EQ(Tool({"show-config", program}), 0);
  EXPECT_NE(Out().find("PatchInfo=http://h/"), std::string::npos);
}

TEST_F(LauncherToolTest, BadInput) {
  EXPECT_EQ(Tool({"embed-config", dir_.Sub("missing"), dir_.Sub("missing.ini")}), 1);
  std::string empty = dir_.WriteFile("empty.ini", "");
  EXPECT_EQ(Tool({"embed-config", Program(), empty}), 1);
  std::string none = dir_.WriteFile("none.ini", "[Other]\nx=1\n");
  EXPECT_EQ(Tool({"embed-config", Program(), none}), 0);
  EXPECT_NE(Err().find("warning"), std::string::npos);
}

}  // namespace

namespace {

// sign-file and verify-file as an operator runs them on a patch
// information file, and the warnings that keep a signed launcher from
// refusing what is published.
TEST_F(LauncherToolTest, SignAndVerifyAPatchInformationFile) {
  ASSERT_EQ(Tool({"keygen", dir_.Sub("key.pem")}), 0);
  ASSERT_EQ(Tool({"keygen", dir_.Sub("other.pem")}), 0);
  std::string program = Program();
  ASSERT_EQ(Tool({"sign", program, dir_.Sub("key.pem")}), 0);
  std::string info = dir_.WriteFile("patchinfo.ini", "[version]\nlatest_game=1.2\nserial=3\n");
  EXPECT_EQ(Tool({"sign-file", info, "--key", dir_.Sub("key.pem")}), 0);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(ReadFileOrEmpty(info + ".sig").size(), 112u);
  EXPECT_EQ(Tool({"verify-file", info}), 0);
  EXPECT_EQ(Tool({"verify-file", info, "--signer", program}), 0);
  EXPECT_NE(Out().find("signed by"), std::string::npos);

  ASSERT_EQ(Tool({"sign-file", info, "--key", dir_.Sub("other.pem")}), 0);
  EXPECT_EQ(Tool({"verify-file", info}), 0);
  EXPECT_EQ(Tool({"verify-file", info, "--signer", program}), 1);
  EXPECT_NE(Out().find("another signer"), std::string::npos);
  dir_.WriteFile("patchinfo.ini", "[version]\nlatest_game=1.3\nserial=3\n");
  EXPECT_EQ(Tool({"verify-file", info}), 1);
  EXPECT_NE(Out().find("changed after signing"), std::string::npos);
  fs::remove(info + ".sig");
  EXPECT_EQ(Tool({"verify-file", info}), 1);

  // A patch information file without a serial is signed, with a warning.
  dir_.WriteFile("patchinfo.ini", "[version]\nlatest_game=1.3\n");
  EXPECT_EQ(Tool({"sign-file", info, "--key", dir_.Sub("key.pem")}), 0);
  EXPECT_NE(Err().find("no serial"), std::string::npos);
  EXPECT_EQ(Tool({"sign-file", info}), 2);
  EXPECT_EQ(Tool({"sign-file", info, "--key", dir_.Sub("missing.pem")}), 1);
  EXPECT_EQ(Tool({"sign-file", dir_.Sub("missing"), "--key", dir_.Sub("key.pem")}), 1);
  EXPECT_EQ(Tool({"verify-file"}), 2);

  // The requirement in a block: a value that isn't 0 or 1 is questioned.
  std::string block = dir_.WriteFile("block.ini", "[Launcher]\nSignedPatchInfo=yes\n");
  EXPECT_EQ(Tool({"embed-config", program, block}), 0);
  EXPECT_NE(Err().find("SignedPatchInfo is \"yes\""), std::string::npos) << Err();
}

}  // namespace
