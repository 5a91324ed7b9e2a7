// The disk space a patch needs, worked out before its first byte is
// written: new item bytes that don't fit in an archive's free areas, table
// growth, the journals, and loose files.
#pragma once

#include <cstdint>
#include <string>

#include "pack/apply_patch.h"
#include "pack/epk_archive.h"

namespace pack {

struct PatchSpace {
  // Free bytes the patch needs when archives are changed copy-on-write.
  uint64_t copy_on_write_bytes = 0;
  // The same when archives reuse the areas the patch frees (their old bytes
  // saved in the journal): never more than copy_on_write_bytes.
  uint64_t reuse_bytes = 0;
};

// Works out what applying `patch` (open for reading) to `install_dir` needs
// at its peak, counted in whole 4 KiB blocks: items that are identical
// already need nothing, archives that aren't installed or can't be read
// are left out (the application reports them). Reads only.
PatchSpace EstimatePatchSpace(const EpkArchive& patch, const std::string& install_dir);

// Makes sure the patch fits on the file system of the current folder (the
// installation folder in the launcher) before anything is written: true at
// once when copy-on-write fits; when only reuse fits, sets
// context.reuse_freed and is true; otherwise shows the disk-space box with
// the bytes the patch needs (reuse) until the user frees enough (Retry,
// then decided again) or cancels (false, nothing written).
bool EnsurePatchSpace(const EpkArchive& patch, const std::string& install_dir,
                      ApplyContext& context);

}  // namespace pack
