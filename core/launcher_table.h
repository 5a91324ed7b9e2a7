// LauncherTable: the user texts, looked up by fixed English keys in
// launcher_table.ini. A missing key yields a visible miss text naming the key
// and the file instead of failing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// Loads the table from `path` (relative paths resolve against the current
// directory). True when the file was parsed; on failure (reported by the
// file helpers through ReportError) no table is loaded. Texts are found only
// before the first section header. Call before other threads use the table.
bool LoadLauncherTable(const std::string& path);
// Loads the table from `size` bytes of a table file's contents (UTF-16LE, as
// launcher_table.ini holds them), for a program that carries its texts
// built in; `name` stands for the path in miss texts. True when parsed.
bool LoadLauncherTableText(const void* text, size_t size, const std::string& name);
bool LauncherTableLoaded();
// The text of `key` (case-sensitive; an empty value counts as found), or
// "<key>:isn't in str_tab:<path>" (the path empty while nothing is loaded).
// Any thread; the result is the caller's own copy, so concurrent misses can't
// disturb it.
std::string GetText(std::string_view key);
// Destroys the table (at the end of the application object, when no other
// thread looks texts up any more).
void ReleaseLauncherTable();

}  // namespace core
