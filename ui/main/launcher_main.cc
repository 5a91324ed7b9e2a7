// The launcher program: picks the front-end (the window that this build
// links, window_frontend.h, or the console) and runs start-up with it;
// --verify and --repair run the console's check or repair of the
// installation instead.
#include <memory>
#include <optional>
#include <string>

#include "core/launcher_table.h"
#include "engine/startup.h"
#include "platform/fault.h"
#include "platform/trace.h"
#include "ui/console/console_window.h"
#include "ui/console/heal_console.h"
#include "ui/main/window_frontend.h"

int main(int argc, char** argv) {
  platform::LoadFaultPlanFromEnvironment();
  if (argc == 2 && engine::IsHealOption(argv[1])) {
    int status = 0;
    {
      ui::HealConsole console;
      status = engine::RunHealCommand(argv[1], console);
    }
    core::ReleaseLauncherTable();
    platform::Trace({"exit", std::to_string(status)});
    return status;
  }
  const ui::WindowFrontEnd& front_end = ui::LinkedWindowFrontEnd();
  bool window = front_end.wanted(&argc, argv);
  if (window) front_end.warm_up();
  engine::WindowFactory make_window =
      [&](std::optional<std::string> launcher_path,
          std::optional<std::string> pass_through) -> std::unique_ptr<engine::LauncherWindow> {
    if (window) {
      return front_end.make(argc, argv, std::move(launcher_path), std::move(pass_through));
    }
    return std::make_unique<ui::ConsoleWindow>(std::move(launcher_path), std::move(pass_through));
  };
  int status = engine::RunStartup(argc, argv, make_window);
  core::ReleaseLauncherTable();
  platform::Trace({"exit", std::to_string(status)});
  return status;
}
