// The game start.
#include "engine/game_start.h"

#include "core/app_state.h"
#include "engine/process.h"
#include "platform/process.h"

namespace engine {

std::string GameCommandLine(const std::string& app_name, const std::string& pass_through) {
  return pass_through.empty() ? app_name : app_name + "|" + pass_through;
}

bool StartGameProgram(const Process& process) {
  std::string line = GameCommandLine(core::AppName(), process.config().passThrough);
  return platform::StartProgram(process.config().gameExePath, {line}, process.config().installDir,
                                platform::ShowMode::kNormal, line);
}

}  // namespace engine
