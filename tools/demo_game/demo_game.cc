// demo-game: the game program's stand-in for demos and tests. While it runs
// it holds the game's mutex "Zemra_client" (so the launcher must not patch),
// it appends its command line and working folder to demo-game.log in its
// working folder, and it stays for DEMO_GAME_SECONDS seconds (default 3).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/named_mutex.h"
#include "platform/process.h"

namespace {

constexpr char kGameMutex[] = "Zemra_client";
constexpr char kLogFile[] = "demo-game.log";

int SecondsToStay() {
  std::string value = platform::GetEnv("DEMO_GAME_SECONDS");
  if (value.empty()) return 3;
  char* end = nullptr;
  long seconds = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || seconds < 0) return 3;
  return seconds > 3600 ? 3600 : static_cast<int>(seconds);
}

// One line: the command line and the working folder, separated by a tab.
bool AppendToLog(const std::string& line) {
  platform::File log =
      platform::OpenFile(kLogFile, platform::Access::kWrite, platform::Disposition::kOpenAlways);
  if (!log.valid()) return false;
  int64_t end = log.Size();
  return end >= 0 && log.Seek(static_cast<uint64_t>(end)) >= 0 &&
         log.Write(line.data(), line.size()) == static_cast<int64_t>(line.size());
}

}  // namespace

int main(int argc, char** argv) {
  platform::LoadFaultPlanFromEnvironment();
  platform::NamedMutex running;
  bool already_exists = false;
  if (!running.Create(kGameMutex, &already_exists) || already_exists) {
    std::fputs("demo-game: another game runs already\n", stderr);
  }
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  std::string folder = platform::CurrentDirectory();
  if (!AppendToLog(command_line + "\t" + folder + "\n")) {
    std::fprintf(stderr, "demo-game: can't write %s in %s\n", kLogFile, folder.c_str());
  }
  int seconds = SecondsToStay();
  std::printf("demo-game: the game runs (command line \"%s\", folder %s) for %d s\n",
              command_line.c_str(), folder.c_str(), seconds);
  std::fflush(stdout);
  platform::SleepMs(static_cast<uint32_t>(seconds) * 1000u);
  std::puts("demo-game: the game ends");
  return 0;
}
