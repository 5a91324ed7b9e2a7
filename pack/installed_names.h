// Finding the installed files and folders that a patch names, without regard
// to letter case, as Windows' file systems find them: a patch made on Windows
// may spell "Data\S10.EPK" for the installed "data/s10.epk".
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pack {

class InstalledNames {
 public:
  // Looks names up below `install_dir` ("" or "." for the current
  // directory). Folders are listed once each and remembered; the caller
  // tells of the entries it makes (Created).
  explicit InstalledNames(std::string install_dir);

  struct Match {
    // The path on disk (below the installation folder, with it in front):
    // each component that is installed in its installed spelling, the rest
    // (what doesn't exist yet) as the patch spells it.
    std::string path;
    // Set when a folder holds two or more entries that differ only in case
    // from a component: both are named here (full paths) and `path` is
    // meaningless.
    std::string clash_first, clash_second;
    bool ambiguous() const { return !clash_first.empty(); }
  };

  // Resolves `relative`, a path of this system below the installation
  // folder (components separated by the platform's separator, none empty,
  // "." or "..").
  Match Resolve(const std::string& relative);

  // Tells that the walk made the file or folder `path` (a path as Resolve
  // returns them) and the folders above it, so that later look-ups find
  // them in the folders already listed.
  void Created(const std::string& path);

 private:
  using Listing = std::map<std::string, std::vector<std::string>>;
  // The entries of `folder` ("" for the current directory) by their
  // case-blind key; null when it can't be listed (it doesn't exist).
  const Listing* ListingOf(const std::string& folder);

  std::string root_;  // "" for the current directory
  std::map<std::string, Listing> listings_;
};

class EpkArchive;

// Looks up every installed archive, folder and plain file that the open
// `patch` names (not the names inside an archive's directory, which are the
// archive's own), remembering the listings in `names`. True when each of
// them matches at most one installed entry; otherwise false, with the first
// two entries that differ only in case in *clash.
bool FindNameClash(const EpkArchive& patch, InstalledNames* names, InstalledNames::Match* clash);

// The text of the box that refuses a patch for `clash`: "NameCaseClash"
// with both names, which are added below a text without placeholders (an
// installation's own table may predate it).
std::string NameClashText(const InstalledNames::Match& clash);

}  // namespace pack
