// Starting the game program once the installation is current: its command
// line and the start itself, shared by every front-end's StartGame.
#pragma once

#include <string>

namespace engine {

class Process;

// The game's command line: the application name, or the application name,
// "|" and the pass-through text when there is one.
std::string GameCommandLine(const std::string& app_name, const std::string& pass_through);

// Starts the game program of `process` (no shell) with its command line as
// its one argument and the installation folder as its working folder. True
// when it runs. When it can't be started, shows a box titled "Error"
// ("GameStartFailed": the program and the system's reason) owned by the main
// window, and returns false; the front-end then ends with
// core::kExitFailed. The window's thread.
bool StartGameProgram(const Process& process);

}  // namespace engine
