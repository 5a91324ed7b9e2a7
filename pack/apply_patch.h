// Applying a downloaded patch archive to the installation: its tree mirrors
// the installation folder; items below a directory named like an installed
// ".epk" archive go into that archive (crash-safe, through a rollback
// journal), every other file is decoded and written to disk as a plain file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace ui {
class Window;
}

namespace pack {

// What the walk shares with its caller (the update engine, or a tool).
struct ApplyContext {
  // Receives UM_PROGRESS_POS (percentage, 0) after every file written, and
  // owns the Abort/Retry/Ignore box of a plain file that can't be created.
  // Not owned; may be null (the tools): boxes then go to
  // platform::ShowMessageBox without an owner and no progress is posted.
  ui::Window* window = nullptr;
  // Set by another thread (the window's) to ask the walk to stop; read
  // before every directory and file. Not owned; may be null (never stops).
  const std::atomic<bool>* stop = nullptr;
  // The patch's live item count (the 100 % of the progress), set by
  // ApplyPatch once the patch is open; readable from any thread.
  std::atomic<uint32_t> total{0};
  // Patch items visited so far; readable from any thread.
  std::atomic<uint32_t> count{0};
  // Before anything is written, work out the space the patch needs and ask
  // for it with the disk-space box (see patch_space.h). The launcher's
  // update sets it; the current folder must be the installation folder.
  bool check_space = false;
  // Archives reuse the areas the patch frees (set by the space check when
  // copy-on-write doesn't fit but reuse does).
  bool reuse_freed = false;
  // Set by ApplyPatch when its false means only this: the walk reached its
  // end, but an installed archive that the patch names is damaged and
  // couldn't take its items. Not set when anything else failed as well (a
  // write, the disk, the stop flag, a box answered Abort). The caller's
  // thread.
  bool archive_damaged = false;
};

// Applies the patch archive at `patch_path` (a path of this system) to the
// installation folder `install_dir` ("" or "." for the current directory).
// Item paths in the patch keep their backslashes; they are used on disk only
// when they stay below `install_dir` (relative, no empty, "." or ".."
// component, no ":" or "/"); others are skipped. Installed archives, folders
// and plain files are found without regard to letter case (core/name_case.h)
// and keep their installed names; when a name of the patch matches two
// installed entries that differ only in case, the patch is refused before
// anything is written: an OK box (title "Error", text "NameCaseClash")
// names both, and the result is false. A plain file is replaced crash-safely
// (see pack/apply_disk.h) and keeps its mode.
//
// Returns true when the walk reached its end, also when single items were
// skipped after their report (a missing or undecodable item, an archive that
// is not installed here, a file the user chose to ignore). Returns false when
// the patch can't be opened (reported, except for a missing file), when the
// stop flag was seen, when the user chose Abort or Cancel in a box, when
// writing into an archive failed, or when an installed archive that the
// patch names is damaged and couldn't take its items (reported with its
// path; the walk still applies the rest of the patch). After false the caller must not record the
// new version: applying the same patch again later ends exactly where an
// uninterrupted application ends. Every installed archive is left either as
// it was before the patch or as after it (an archive interrupted by a crash
// is restored from its journal the next time it is opened for writing).
//
// The patch file itself is only read. Worker thread; one application at a
// time per process (the codec and digest state are process-wide).
bool ApplyPatch(const std::string& patch_path, const std::string& install_dir,
                ApplyContext& context);

}  // namespace pack
