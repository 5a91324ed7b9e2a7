// Fuzzes the embedded configuration block's reader with arbitrary program
// bytes: it never reads out of bounds, whatever it accepts has the size its
// header claims, and the engine, which searches only the program file's
// tail in pieces, finds the same configuration as a reading of the whole
// file does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/app_state.h"
#include "core/ini_table.h"
#include "engine/embedded_config.h"
#include "engine/process.h"
#include "fuzz/scratch.h"

namespace {

// What the whole file's block says of one key ("" without a block).
std::string WholeFileValue(const uint8_t* data, size_t size, const char* key) {
  std::string text;
  if (!engine::ReadConfigBlock(data, size, &text)) return "";
  core::IniTable table;
  if (!table.LoadText(text.data(), text.size())) std::abort();
  const std::string* value = table.Find("Launcher", key);
  return value ? *value : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  if (engine::ReadConfigBlock(data, size, &text)) {
    int64_t at = engine::FindConfigBlock(data, size);
    if (at < 0) std::abort();
    const uint8_t* n = data + at + 8;
    uint32_t claimed = n[0] | n[1] << 8 | n[2] << 16 | static_cast<uint32_t>(n[3]) << 24;
    if (text.size() != claimed || claimed > engine::kMaxConfigTextBytes) std::abort();
  }

  // The engine's own reading, from a program file in the scratch folder.
  static const std::string program =
      (fuzz_support::ScratchDir("embedded-config-fuzz") / "launcher.x86_64").string();
  {
    std::ofstream out(program, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  core::SetAppName("launcher");
  engine::ProcessOptions options;
  options.embedded_config_source = program;
  engine::Process process(program, std::nullopt, options);
  if (process.config().patchInfoUrl != WholeFileValue(data, size, "PatchInfo") ||
      process.config().newLauncherUrl != WholeFileValue(data, size, "NewLauncher")) {
    __builtin_trap();
  }
  return 0;
}
