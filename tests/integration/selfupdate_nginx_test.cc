// The self-update end to end with the real launcher and nginx: a rightly
// signed new launcher replaces the running one and the update goes on after
// exactly one restart; a wrongly signed one is deleted and never started;
// a replacement killed during its copy leaves the old program whole.
#include <filesystem>
#include <fstream>

#include "tests/integration/selfupdate_fixture.h"

namespace {

using selfupdate_testing::ReadFileOrEmpty;

class SelfUpdateNginxTest : public selfupdate_testing::UpdateServerTest {
 protected:
  // The published launcher: the built one with a few bytes of its own
  // appended (so that it differs from the installed one), signed with `key`.
  // One that must never run can be a small stand-in.
  std::string Publish(const char* key = "key.pem", bool real = true) {
    std::string path = www_ + "/launcher.x86_64";
    if (real) {
      std::filesystem::copy_file(Bin("launcher.x86_64"), path,
                                 std::filesystem::copy_options::overwrite_existing);
    } else {
      dir_.WriteFile("www/launcher.x86_64",
                     "#!/bin/sh\ntouch started\nexit 0\n" + std::string(50000, 'x'));
    }
    std::ofstream(path, std::ios::app) << "newer build";
    if (key) {
      EXPECT_EQ(Sign(path, key), 0);
    }
    return path;
  }
  std::string Downloaded() { return install_ + "/launcher/launcher.x86_64"; }
};

TEST_F(SelfUpdateNginxTest, RightlySignedLauncherTakesOverOnceAndTheUpdateGoesOn) {
  Configure("", "LocalLauncher=1.0\nLocalGame=1.0\n");
  PublishPatchInfo("latest_launch=1.1\nlatest_game=1.0\n");
  ASSERT_EQ(Sign(launcher_), 0);
  std::string published = ReadFileOrEmpty(Publish());

  EXPECT_EQ(Launcher({"abc 1"}), 0);  // handed over
  ASSERT_TRUE(WaitForExits(3)) << Trace();
  std::string trace = Trace();
  EXPECT_EQ(Count(trace, "start\t"), 2u) << trace;
  EXPECT_NE(trace.find("start\t" + Downloaded() + "\t" + launcher_ + "|"), std::string::npos);
  EXPECT_NE(trace.find("|1.1|abc 1\t" + install_ + "/\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("start\t" + launcher_ + "\tabc 1\t"), std::string::npos) << trace;
  EXPECT_NE(trace.find("post\tUM_UPDATE_DONE"), std::string::npos) << trace;
  EXPECT_EQ(trace.substr(trace.rfind("exit\t")), "exit\t0\n");

  EXPECT_EQ(ReadFileOrEmpty(launcher_), published);
  EXPECT_EQ(platform::FileMode(launcher_) & 0111, 0111);
  EXPECT_NE(VersionIni().find("LocalLauncher=1.1"), std::string::npos) << VersionIni();
  EXPECT_EQ(Requests("/launcher.x86_64"), 1u);  // no update loop
  EXPECT_EQ(Requests("/patchinfo.ini"), 2u);
}

TEST_F(SelfUpdateNginxTest, WronglySignedLaunchersAreRefusedAndTheRunningOneStays) {
  Configure("", "LocalLauncher=1.0\nLocalGame=1.0\n");
  PublishPatchInfo("latest_launch=1.1\nlatest_game=1.0\n");
  struct Case {
    const char* name;
    const char* installed_key;  // null: the running launcher is unsigned
    const char* published_key;  // null: the new launcher is unsigned
    bool tamper;
  } cases[] = {
      {"unsigned running launcher", nullptr, "key.pem", false},
      {"unsigned new launcher", "key.pem", nullptr, false},
      {"another signer", "key.pem", "other.pem", false},
      {"changed after signing", "key.pem", "key.pem", true},
  };
  for (const Case& c : cases) {
    std::filesystem::copy_file(Bin("launcher.x86_64"), launcher_,
                               std::filesystem::copy_options::overwrite_existing);
    if (c.installed_key) {
      ASSERT_EQ(Sign(launcher_, c.installed_key), 0);
    }
    std::string installed = ReadFileOrEmpty(launcher_);
    std::string published = Publish(c.published_key, false);
    if (c.tamper) {
      std::fstream file(published, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(30000);
      file.put('\x7f');
    }
    std::filesystem::remove(dir_.Sub("trace.log"));

    EXPECT_NE(Launcher(), 0) << c.name;
    std::string trace = Trace();
    EXPECT_EQ(trace.find("start\t"), std::string::npos) << c.name << "\n" << trace;
    EXPECT_EQ(trace.find("UM_UPDATE_DONE"), std::string::npos) << c.name;
    EXPECT_FALSE(std::filesystem::exists(Downloaded())) << c.name;
    EXPECT_FALSE(std::filesystem::exists(install_ + "/started")) << c.name;
    EXPECT_EQ(ReadFileOrEmpty(launcher_), installed) << c.name;
    EXPECT_NE(VersionIni().find("LocalLauncher=1.0"), std::string::npos) << c.name;
  }
}

TEST_F(SelfUpdateNginxTest, ReplacementKilledDuringItsCopyLeavesTheOldProgramWhole) {
  Configure("", "LocalLauncher=1.0\nLocalGame=1.0\n");
  PublishPatchInfo("latest_launch=1.1\nlatest_game=1.0\n");
  ASSERT_EQ(Sign(launcher_), 0);
  ASSERT_TRUE(std::filesystem::exists(launcher_));
  std::filesystem::permissions(launcher_, std::filesystem::perms(0751));
  std::string old_program = ReadFileOrEmpty(launcher_);
  std::filesystem::copy_file(Publish(), Downloaded());
  std::filesystem::permissions(Downloaded(), std::filesystem::perms(0755));
  std::string line = launcher_ + "|0|1.1|";

  // The copy's write and its flush: a crash before either keeps the old file.
  for (int k = 1; k <= 2; ++k) {
    std::string fault = "LAUNCHER_FAULT=crash-write:" + std::to_string(k);
    EXPECT_EQ(Run(Downloaded(), {line}, install_, {fault}), 86) << k;
    EXPECT_EQ(ReadFileOrEmpty(launcher_), old_program) << k;
    EXPECT_EQ(platform::FileMode(launcher_), 0751) << k;
    EXPECT_NE(VersionIni().find("LocalLauncher=1.0"), std::string::npos) << k;
  }
  std::filesystem::remove(dir_.Sub("trace.log"));
  EXPECT_EQ(Run(Downloaded(), {line}, install_), 0);
  ASSERT_TRUE(WaitForExits(2)) << Trace();
  EXPECT_EQ(ReadFileOrEmpty(launcher_), ReadFileOrEmpty(Downloaded()));
  EXPECT_EQ(platform::FileMode(launcher_), 0751);
  EXPECT_NE(VersionIni().find("LocalLauncher=1.1"), std::string::npos);
  // Three tokens: the replaced launcher starts without parameters.
  EXPECT_NE(Trace().find("start\t" + launcher_ + "\t\t\n"), std::string::npos) << Trace();
  EXPECT_EQ(Trace().substr(Trace().rfind("exit\t")), "exit\t0\n");
}

TEST_F(SelfUpdateNginxTest, ReplacementThatCannotRecordItsVersionAsksInsteadOfLooping) {
  Configure("", "LocalLauncher=1.0\nLocalGame=1.0\n");
  PublishPatchInfo("latest_launch=1.1\nlatest_game=1.0\n");
  ASSERT_EQ(Sign(launcher_), 0);
  std::filesystem::copy_file(Publish(), Downloaded());
  std::filesystem::permissions(Downloaded(), std::filesystem::perms(0755));
  // The first rename puts the new program in place, the second would
  // replace version.ini.
  EXPECT_EQ(Run(Downloaded(), {launcher_ + "|0|1.1|"}, install_, {"LAUNCHER_FAULT=fail-rename:2"}),
            99);
  EXPECT_EQ(ReadFileOrEmpty(launcher_), ReadFileOrEmpty(Downloaded()));
  EXPECT_NE(VersionIni().find("LocalLauncher=1.0"), std::string::npos);
  EXPECT_NE(Trace().find("box\t Message:\tCouldn't write file : "), std::string::npos) << Trace();
  // Without an answer the report ends the run: the launcher is not
  // restarted into another self-update.
  EXPECT_EQ(Trace().find("start\t"), std::string::npos) << Trace();
}

TEST_F(SelfUpdateNginxTest, ANewLauncherThatCannotStartIsReportedAndTheOldOneStays) {
  Configure("", "LocalLauncher=1.0\nLocalGame=1.0\n");
  PublishPatchInfo("latest_launch=1.1\nlatest_game=1.0\n");
  ASSERT_EQ(Sign(launcher_), 0);
  // Rightly signed, but the system can't run it (its interpreter is
  // missing), as on a configuration folder mounted noexec.
  dir_.WriteFile("www/launcher.x86_64", "#!/nonexistent/interpreter\n" + std::string(50000, 'x'));
  ASSERT_EQ(Sign(www_ + "/launcher.x86_64"), 0);
  std::string installed = ReadFileOrEmpty(launcher_);

  EXPECT_EQ(Launcher({}, {"LAUNCHER_ANSWERS=yes"}), 1);  // nobody took over
  std::string trace = Trace();
  EXPECT_EQ(Count("\n" + trace, "\nstart\t"), 0u) << trace;
  EXPECT_NE(trace.find("startfailed\t" + Downloaded() + "\t" + launcher_ + "|"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find("box\t Message:\tCouldn't start program : " + Downloaded()),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("UM_UPDATE_DONE"), std::string::npos) << trace;
  EXPECT_EQ(trace.substr(trace.rfind("exit\t")), "exit\t1\n");
  EXPECT_EQ(ReadFileOrEmpty(launcher_), installed);
  EXPECT_NE(VersionIni().find("LocalLauncher=1.0"), std::string::npos) << VersionIni();
}

TEST_F(SelfUpdateNginxTest, ReplacementWithoutLauncherIniStillRecordsItsVersion) {
  Configure("", "LocalLauncher=1.0\nLocalGame=1.0\n");
  ASSERT_EQ(Sign(launcher_), 0);
  std::filesystem::copy_file(Publish(), Downloaded());
  std::filesystem::permissions(Downloaded(), std::filesystem::perms(0755));
  std::filesystem::remove(install_ + "/launcher/launcher.ini");
  EXPECT_EQ(Run(Downloaded(), {launcher_ + "|0|1.1|"}, install_), 0);
  ASSERT_TRUE(WaitForExits(2)) << Trace();  // the restarted launcher, without configuration
  EXPECT_EQ(ReadFileOrEmpty(launcher_), ReadFileOrEmpty(Downloaded()));
  EXPECT_NE(VersionIni().find("LocalLauncher=1.1"), std::string::npos) << VersionIni();
  EXPECT_EQ(Trace().find("box\t"), std::string::npos) << Trace();
}

}  // namespace
