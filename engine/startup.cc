// Start-up of the launcher program, up to and including the window's modal
// run.
#include "engine/startup.h"

#include "core/app_state.h"
#include "core/exit_codes.h"
#include "core/ini_table.h"
#include "core/launcher_table.h"
#include "core/text.h"
#include "engine/replacement.h"
#include "pack/epk_journal_scan.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/window_channel.h"

namespace engine {
namespace {

// The mutex that marks a running launcher.
constexpr char kLauncherMutex[] = "Zemra_launcher";
constexpr char kTableFile[] = "launcher_table.ini";

// Another launcher runs: bring its window up, or say so when it has none.
void RaiseRunningLauncher() {
  platform::WindowHandle running =
      platform::FindWindowEndpoint(platform::kDialogWindowClass, core::GetText("AppName"));
  if (running.valid() && platform::PostWindowMessage(running, platform::kShowNormalMessage, 0, 0)) {
    return;
  }
  platform::ShowMessageBox(core::GetText("AlreadyRunning"), core::GetText("Warning"),
                           platform::Buttons::kOk, nullptr);
}

int RunNormalMode(const std::vector<std::string>& tokens, const WindowFactory& make_window) {
  if (tokens.empty() && core::AppName() != "launcher") return core::kExitFailed;
  std::optional<std::string> pass_through;
  if (!tokens.empty()) {
    pass_through = tokens[0];
    if (IsHiddenModeText(tokens[0])) core::SetHiddenMode(true);
  }
  std::unique_ptr<LauncherWindow> window = make_window(std::nullopt, pass_through);
  platform::NamedMutex single_instance;
  bool already_exists = false;
  if (single_instance.Create(kLauncherMutex, &already_exists) && already_exists) {
    RaiseRunningLauncher();
    return core::kExitFailed;
  }
  // An archive that a patch left in the middle of a change is recovered
  // before the game can be started (and while no other launcher runs).
  pack::RecoverJournaledArchives("");
  // The mutex stays held until the process ends.
  int status = window->RunModal();
  window->StopEngine();
  window.reset();
  return status;
}

}  // namespace

std::string ApplicationName(const std::string& program_path) {
  size_t slash = program_path.rfind('/');
  std::string file = slash == std::string::npos ? program_path : program_path.substr(slash + 1);
  size_t dot = file.rfind('.');
  // Without an extension the program file and its configuration folder
  // would share one name: start-up ends quietly, as without a name.
  if (dot == std::string::npos) return "";
  file.resize(dot);
  return core::AsciiLower(file);
}

std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

bool IsHiddenModeText(const std::string& pass_through) {
  return pass_through.compare(0, 4, "web ") == 0;
}

int RunStartup(int argc, const char* const* argv, const WindowFactory& make_window) {
  std::string program = platform::OwnProgramPath();
  std::string name = ApplicationName(program);
  if (name.empty()) return core::kExitFailed;
  core::SetAppName(name);
  std::vector<std::string> tokens = core::SplitList(JoinCommandLine(argc, argv), '|');
  bool normal_mode = tokens.size() <= 2;
  if (normal_mode) {
    // Every relative path (the texts, downloads, the game's files) is meant
    // below the installation folder, wherever the player started from.
    size_t slash = program.rfind('/');
    if (slash != std::string::npos) platform::ChangeDirectory(program.substr(0, slash + 1));
  }
  if (!core::LoadLauncherTable(name + "/" + kTableFile)) {
    platform::ShowMessageBox("File: launcher_table.ini could not found!", "Error",
                             platform::Buttons::kOk, nullptr);
    return core::kExitFailed;
  }
  if (!normal_mode) RunReplacement(tokens);
  return RunNormalMode(tokens, make_window);
}

}  // namespace engine
