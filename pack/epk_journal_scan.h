// Recovering every archive of an installation that a patch left with a
// journal: run when the launcher starts, before the game can be started, so
// that nothing later sees an archive in the middle of a change.
#pragma once

#include <string>
#include <vector>

namespace pack {

// Walks `install_dir` (a path of this system; "" for the current folder)
// and its folders, at most 16 deep, and runs RecoverArchive for every
// "<name>.epk-journal" (any letter case) beside its archive. An archive
// that can't be recovered is reported by name ("OpenFileFailed") and left
// as it is, with its journal. Returns the paths of those archives.
std::vector<std::string> RecoverJournaledArchives(const std::string& install_dir);

}  // namespace pack
