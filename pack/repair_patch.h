// Repairing an installation from its manifest and the blobs of its content
// store: which blobs the findings of a check call for, a patch archive that
// puts the damaged items and loose files back (applied with ApplyPatch, so
// archives stay crash-safe), and the whole rebuild of an archive that is
// missing or can't be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/install_check.h"
#include "pack/manifest.h"

namespace pack {

// Hands over a blob's bytes by its SHA-256; the bytes must already have been
// checked against it.
class BlobSource {
 public:
  virtual ~BlobSource() = default;
  virtual bool Read(const std::string& sha256, std::string* bytes) = 0;
};

// What a repair writes, from the findings of CheckInstallation.
struct RepairPlan {
  // Loose files to write whole.
  std::vector<const ManifestFile*> files;
  // Archives to rebuild whole (missing, not a file, or unreadable).
  std::vector<const ManifestArchive*> rebuilds;
  // Items to put into archives that open: the archive and the item.
  std::vector<std::pair<const ManifestArchive*, const ManifestItem*>> items;
  // Paths (as in the manifest) where something other than a file stands.
  std::vector<std::string> not_files;
  // Every distinct blob needed, with its size, in first-use order.
  std::vector<std::pair<std::string, uint64_t>> blobs;
  uint64_t blob_bytes = 0;
  bool empty() const { return files.empty() && rebuilds.empty() && items.empty(); }
};

// The plan for `findings` against `manifest` (which must outlive it). Extra
// items are left as they are: a repair adds and replaces, never removes.
RepairPlan PlanRepair(const Manifest& manifest, const std::vector<Finding>& findings);

// Writes the plan's loose files and archive items as a patch archive at
// `patch_path` (an archive folder per archive, its items exactly as the
// manifest stores them; loose files stored whole). False, with `*error`,
// when a blob can't be read or the patch can't be written.
bool WriteRepairPatch(const RepairPlan& plan, BlobSource& blobs, const std::string& patch_path,
                      std::string* error);

// Rebuilds the archive `archive` of the installation at `root` from its
// items into a temporary file beside it, drops any rollback journal of the
// old file, and renames the new one into place (a kill leaves the old file
// or the new one). Missing parent folders are made. False, with `*error`,
// when a blob can't be read or a write fails.
bool RebuildArchive(const std::string& root, const ManifestArchive& archive, BlobSource& blobs,
                    std::string* error);

// Where a manifest path lies below `root` on this system.
std::string InstalledPath(const std::string& root, const std::string& manifest_path);

}  // namespace pack
