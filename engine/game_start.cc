// The game start.
#include "engine/game_start.h"

#include "core/app_state.h"
#include "core/format.h"
#include "core/launcher_table.h"
#include "engine/process.h"
#include "engine/user_texts.h"
#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace engine {

std::string GameCommandLine(const std::string& app_name, const std::string& pass_through) {
  return pass_through.empty() ? app_name : app_name + "|" + pass_through;
}

bool StartGameProgram(const Process& process) {
  const Configuration& config = process.config();
  std::string line = GameCommandLine(core::AppName(), config.passThrough);
  if (platform::StartProgram(config.gameExePath, {line}, config.installDir,
                             platform::ShowMode::kNormal, line)) {
    return true;
  }
  // A game that doesn't start is the player's dead end: said, never hidden.
  std::string reason = platform::ErrorText(platform::LastError());
  std::string text = core::SafeFormat(GetText(kGameStartFailed), {config.gameExePath, reason});
  platform::ShowMessageBox(text, core::GetText("Error"), platform::Buttons::kOk,
                           core::MainWindow());
  return false;
}

}  // namespace engine
