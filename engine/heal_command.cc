// The program's start for --verify and --repair: the same preparation as a
// normal start (installation folder, text table, one launcher at a time),
// then the check or repair instead of the window.
#include "core/app_state.h"
#include "core/launcher_table.h"
#include "engine/heal.h"
#include "engine/process.h"
#include "engine/startup.h"
#include "platform/file.h"
#include "platform/named_mutex.h"
#include "platform/process.h"

namespace engine {
namespace {

// The mutex that marks a running launcher.
constexpr char kLauncherMutex[] = "Zemra_launcher";
constexpr char kTableFile[] = "launcher_table.ini";

}  // namespace

int RunHealCommand(std::string_view option, HealWindow& window) {
  std::string program = platform::OwnProgramPath();
  std::string name = ApplicationName(program);
  if (name.empty()) return 1;
  core::SetAppName(name);
  size_t slash = program.rfind('/');
  if (slash != std::string::npos) platform::ChangeDirectory(program.substr(0, slash + 1));
  if (!core::LoadLauncherTable(name + "/" + kTableFile)) {
    window.Line("launcher_table.ini could not be found");
    return 1;
  }
  // An update and a repair must not write the same files at once.
  platform::NamedMutex single_instance;
  bool already_exists = false;
  if (single_instance.Create(kLauncherMutex, &already_exists) && already_exists) {
    window.Line("another launcher is running; close it first");
    return 1;
  }
  Process process(std::nullopt, std::nullopt);
  process.AttachWindow(&window);
  return RunHeal(process, window, option == kRepairOption);
}

}  // namespace engine
