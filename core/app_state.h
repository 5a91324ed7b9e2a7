// Process-wide values that start-up and the window set: the application
// name, hidden mode and the main window.
#pragma once

#include <string>

namespace core {

// The program file's base name, lower-cased ("launcher").
const std::string& AppName();
void SetAppName(const std::string& name);
// Set when the pass-through text begins with "web ".
bool HiddenMode();
void SetHiddenMode(bool hidden);
// The launcher window (an opaque owner for message boxes); null before it
// exists.
const void* MainWindow();
void SetMainWindow(const void* window);

}  // namespace core
