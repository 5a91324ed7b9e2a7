// The launcher program: picks the front-end (LAUNCHER_UI=console|qt) and
// runs start-up with it.
#include <cstdio>
#include <memory>
#include <string>

#include "core/launcher_table.h"
#include "engine/startup.h"
#include "platform/fault.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "ui/console/console_window.h"

namespace {

// The window of the chosen front-end. Only the console exists in this build.
std::unique_ptr<engine::LauncherWindow> MakeWindow(std::optional<std::string> launcher_path,
                                                   std::optional<std::string> pass_through) {
  std::string wanted = platform::GetEnv("LAUNCHER_UI");
  if (wanted == "qt") {
    std::fputs("launcher: this build has no Qt window; using the console\n", stderr);
  } else if (!wanted.empty() && wanted != "console") {
    std::fputs("launcher: LAUNCHER_UI must be console or qt; using the console\n", stderr);
  }
  return std::make_unique<ui::ConsoleWindow>(std::move(launcher_path), std::move(pass_through));
}

}  // namespace

int main(int argc, char** argv) {
  platform::LoadFaultPlanFromEnvironment();
  int status = engine::RunStartup(argc, argv, MakeWindow);
  core::ReleaseLauncherTable();
  platform::Trace({"exit", std::to_string(status)});
  return status;
}
