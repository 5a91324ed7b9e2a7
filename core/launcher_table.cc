// LauncherTable: the process-wide text table and its lookup with a miss
// text that names the key and the file.
#include "core/launcher_table.h"

#include <atomic>
#include <memory>

#include "core/ini_table.h"

namespace core {
namespace {

struct LoadedTable {
  IniTable table;
  std::string path;
};

// Set once by start-up before other threads look texts up; read-only after.
std::atomic<LoadedTable*> g_table{nullptr};

}  // namespace

bool LoadLauncherTable(const std::string& path) {
  auto loaded = std::make_unique<LoadedTable>();
  if (!loaded->table.LoadFile(path)) {
    ReleaseLauncherTable();
    return false;
  }
  loaded->path = path;
  delete g_table.exchange(loaded.release(), std::memory_order_acq_rel);
  return true;
}

bool LoadLauncherTableText(const void* text, size_t size, const std::string& name) {
  auto loaded = std::make_unique<LoadedTable>();
  if (!loaded->table.LoadText(text, size)) return false;
  loaded->path = name;
  delete g_table.exchange(loaded.release(), std::memory_order_acq_rel);
  return true;
}

bool LauncherTableLoaded() { return g_table.load(std::memory_order_acquire) != nullptr; }

std::string GetText(std::string_view key) {
  const LoadedTable* loaded = g_table.load(std::memory_order_acquire);
  if (loaded) {
    if (const std::string* text = loaded->table.Find(0, NameHash(key))) return *text;
  }
  std::string miss(key);
  miss += ":isn't in str_tab:";
  if (loaded) miss += loaded->path;
  return miss;
}

void ReleaseLauncherTable() { delete g_table.exchange(nullptr, std::memory_order_acq_rel); }

}  // namespace core
