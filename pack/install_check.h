// Checking an installation against the manifest of its version: which
// loose files and archive items are missing or differ. Files and items the
// manifest doesn't name (saves, logs, the player's own files) are not
// looked at, except an archive's extra items, which are reported.
#pragma once

#include <string>
#include <vector>

#include "pack/manifest.h"

namespace pack {

enum class Damage {
  kMissingFile,        // a loose file or an archive is not there
  kDamagedFile,        // a loose file's size or digest differs
  kNotAFile,           // a folder (or something else) where a file belongs
  kUnreadableArchive,  // an archive that doesn't open or whose areas overlap
  kMissingItem,        // an item of the manifest is not in the archive
  kDamagedItem,        // an item whose record or stored bytes differ
  kExtraItem,          // a live item the manifest doesn't name
};

// The word operators' scripts see for each kind ("missing", "damaged", ...).
const char* DamageWord(Damage kind);

struct Finding {
  Damage kind;
  std::string path;  // the file or archive, as in the manifest
  std::string item;  // the item inside the archive, or ""
};

// Checks the installation folder `root` against `manifest`, hashing files
// and archives on up to `threads` threads (at least 1). The findings come
// in manifest order: files, then archives with their items. Any thread.
std::vector<Finding> CheckInstallation(const std::string& root, const Manifest& manifest,
                                       unsigned threads);

}  // namespace pack
