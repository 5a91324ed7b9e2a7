// The replacement mode: a new launcher, started by the old one with
// "old path|pid|version[|text]", reads its own program file, waits for the
// old process, copies itself over the old program file, records the
// version, starts the replaced launcher with the pass-through text and ends.
#include "engine/replacement.h"

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/exit_codes.h"
#include "core/file_helpers.h"
#include "core/format.h"
#include "core/launcher_table.h"
#include "core/report_error.h"
#include "engine/process.h"
#include "engine/self_update.h"
#include "engine/startup.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace engine {
namespace {

// Reads this program's file, asking Retry/Cancel ("ReadFileFailed") while
// that fails. Cancel ends the process.
void ReadOwnProgramOrCancel(std::string* image) {
  std::string own = platform::OwnProgramPath();
  while (!core::ReadFileBytes(own, image)) {
    std::string text = core::SafeFormat(core::GetText("ReadFileFailed"), {own});
    platform::Answer answer = platform::ShowMessageBox(
        text, core::GetText("Error"), platform::Buttons::kRetryCancel, core::MainWindow());
    if (answer != platform::Answer::kRetry) platform::ExitNow(core::kExitCancelled);
  }
}

}  // namespace

void RunReplacement(const std::vector<std::string>& tokens) {
  if (tokens.size() < 3) platform::ExitNow(core::kExitFailed);
  const std::string& target = tokens[0];
  bool has_text = tokens.size() > 3;
  std::string pass_through = has_text ? tokens[3] : "";
  // The engine of the installation being replaced: it records the version.
  // It is never started and no window exists, so nothing is notified.
  Process engine(target, has_text ? std::optional<std::string>(pass_through) : std::nullopt);

  std::string image;
  ReadOwnProgramOrCancel(&image);
  platform::WaitForProcess(ParseProcessId(tokens[1]));
  if (!ReplaceProgramImage(target, image.data(), image.size())) {
    platform::ExitNow(core::kExitCancelled);
  }
  // A version that can't be recorded would make the restarted launcher
  // fetch and install itself again, round after round: the user is told,
  // and goes on (Yes) or ends here (No).
  if (!engine.SetLocalLauncherVersion(tokens[2])) {
    core::ReportSystemError(platform::LastError(), "Couldn't write file : %s",
                            {engine.config().versionIniPath});
  }

  if (has_text && IsHiddenModeText(pass_through)) core::SetHiddenMode(true);
  // The restarted launcher splits its command line at "|" again: a text
  // that held one (quoted on the first start) stays one pass-through text
  // instead of turning into tokens of the replacement mode.
  std::vector<std::string> arguments;
  if (has_text) arguments.push_back(CommandToken(pass_through));
  platform::ShowMode show =
      core::HiddenMode() ? platform::ShowMode::kMinimizedNoActivate : platform::ShowMode::kNormal;
  platform::StartProgram(target, arguments, "", show);
  platform::ExitNow(core::kExitUpdated);
}

}  // namespace engine
