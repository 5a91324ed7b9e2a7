// Process-wide values set by start-up and the window.
#include "core/app_state.h"

#include <atomic>

namespace core {
namespace {
std::string& AppNameStorage() {
  static std::string name = "launcher";
  return name;
}
std::atomic<bool> g_hidden{false};
std::atomic<const void*> g_main_window{nullptr};
}  // namespace

const std::string& AppName() { return AppNameStorage(); }
void SetAppName(const std::string& name) { AppNameStorage() = name; }
bool HiddenMode() { return g_hidden.load(); }
void SetHiddenMode(bool hidden) { g_hidden.store(hidden); }
const void* MainWindow() { return g_main_window.load(); }
void SetMainWindow(const void* window) { g_main_window.store(window); }

}  // namespace core
