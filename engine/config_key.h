// The key table that scrambles the configuration block appended to the
// launcher program. It is a build setting (res/config_key.txt, or the file
// named by LAUNCHER_CONFIG_KEY_FILE), turned into a source file by CMake.
#pragma once

#include <cstdint>

namespace engine {

// The 256 bytes of the table.
extern const uint8_t kConfigKeyTable[256];

}  // namespace engine
