// A small installation for the engine's self-update and downloader tests: a
// launcher program file, launcher.ini and version.ini in a temporary folder,
// a per-test runtime folder and trace file, and a window that records what
// the engine posts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "engine/process.h"
#include "platform/message_box.h"
#include "platform/trace.h"
#include "tests/support/temp_dir.h"
#include "window/recording_window.h"

namespace engine_testing {

class InstallationTest : public testing::Test {
 protected:
  void SetUp() override {
    core::SetAppName("launcher");
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    setenv("LAUNCHER_TRACE", dir_.Sub("trace.log").c_str(), 1);
    platform::ResetTrace();
    launcher_ = dir_.WriteFile("launcher.x86_64", "old launcher");
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("LAUNCHER_TRACE");
    unsetenv("LAUNCHER_ANSWERS");
    platform::ResetTrace();
    platform::ResetScriptedAnswers();
  }

  // Writes the configuration and makes the engine.
  engine::Process& MakeEngine(const std::string& launcher_ini, const std::string& version_ini,
                              std::optional<std::string> pass_through = std::nullopt) {
    dir_.WriteFile("launcher/launcher.ini", "[Launcher]\nGameExe=game\n" + launcher_ini +
                                                "PatchInfo=http://h/patchinfo.ini\n");
    dir_.WriteFile("launcher/version.ini", "[version]\n" + version_ini);
    engine::ProcessOptions options;
    options.embedded_config_source = launcher_;
    process_ = std::make_unique<engine::Process>(launcher_, std::move(pass_through), options);
    EXPECT_TRUE(process_->config().loaded);
    process_->AttachWindow(&window_);
    return *process_;
  }

  std::string Trace() { return testing_support::ReadFileOrEmpty(dir_.Sub("trace.log")); }

  testing_support::TempDir dir_;
  testing_support::TempDir runtime_;
  std::string launcher_;
  ui::RecordingWindow window_;
  std::unique_ptr<engine::Process> process_;
};

}  // namespace engine_testing
