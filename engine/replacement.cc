// The replacement mode: a new launcher, started by the old one with
// "old path|pid|version[|text]", reads its own program file, waits for the
// old process, copies itself over the old program file, records the
// version, starts the replaced launcher with the pass-through text and ends.
#include "engine/replacement.h"

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/format.h"
#include "core/launcher_table.h"
#include "core/exit_codes.h"
#include "engine/process.h"
#include "engine/self_update.h"
#include "engine/startup.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace engine {
namespace {

bool ReadOwnProgram(const std::string& path, std::vector<uint8_t>* image) {
  platform::File file = platform::OpenFile(path, platform::Access::kRead,
                                           platform::Disposition::kOpenExisting);
  int64_t size = file.valid() ? file.Size() : -1;
  if (size < 0) return false;
  image->resize(static_cast<size_t>(size));
  return file.Read(image->data(), image->size()) == size;
}

// Reads this program's file, asking Retry/Cancel ("ReadFileFailed") while
// that fails. Cancel ends the process.
void ReadOwnProgramOrCancel(std::vector<uint8_t>* image) {
  std::string own = platform::OwnProgramPath();
  while (!ReadOwnProgram(own, image)) {
    std::string text = core::SafeFormat(core::GetText("ReadFileFailed"), {own});
    platform::Answer answer = platform::MessageBox(text, core::GetText("Error"),
                                                   platform::Buttons::kRetryCancel,
                                                   core::MainWindow());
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

  std::vector<uint8_t> image;
  ReadOwnProgramOrCancel(&image);
  platform::WaitForProcess(ParseProcessId(tokens[1]));
  if (!ReplaceProgramImage(target, image.data(), image.size())) {
    platform::ExitNow(core::kExitCancelled);
  }
  engine.SetLocalLauncherVersion(tokens[2]);

  if (has_text && IsHiddenModeText(pass_through)) core::SetHiddenMode(true);
  std::vector<std::string> arguments;
  if (has_text) arguments.push_back(pass_through);
  platform::ShowMode show = core::HiddenMode() ? platform::ShowMode::kMinimizedNoActivate
                                               : platform::ShowMode::kNormal;
  platform::StartProgram(target, arguments, "", show);
  platform::ExitNow(core::kExitUpdated);
}

}  // namespace engine
