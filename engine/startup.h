// Start-up in the normal mode: the application name, the text table, the
// "|" command line, hidden mode, the single-instance check, and the modal
// run of the launcher window. Three or more tokens hand over to the
// replacement mode (replacement.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The launcher window as start-up sees it. Constructing it constructs the
// engine, which loads the configuration.
class LauncherWindow {
 public:
  virtual ~LauncherWindow() = default;
  // Runs the window until it ends and returns the exit status. Most ends
  // (game start, close, the engine's own ends) end the process at once
  // instead of returning.
  virtual int RunModal() = 0;
  // Stops the engine as a close does (stop request, abort, wait for the
  // worker) without ending the process. Safe when it never started.
  virtual void StopEngine() = 0;
};

// Makes the front-end's window with the launcher program path (replacement
// mode only) and the pass-through text.
using WindowFactory = std::function<std::unique_ptr<LauncherWindow>(
    std::optional<std::string> launcher_path, std::optional<std::string> pass_through)>;

// The application name of a program path: its file name without the last
// extension, "A" to "Z" lower-cased; "" when the path names no file or the
// file name has no extension (start-up then ends without a word).
std::string ApplicationName(const std::string& program_path);
// The launcher's command line: the arguments after the program, joined by
// single blanks.
std::string JoinCommandLine(int argc, const char* const* argv);
// True when a pass-through text asks for hidden mode: its first four
// characters are "web " (case-sensitive).
bool IsHiddenModeText(const std::string& pass_through);

// The whole start-up. Changes to the program's folder (the installation
// folder) in the normal mode, loads the text table, and either runs the
// replacement (never returns) or the window. Returns the exit status.
// Main thread.
int RunStartup(int argc, const char* const* argv, const WindowFactory& make_window);

}  // namespace engine
