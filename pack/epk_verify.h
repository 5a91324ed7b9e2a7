// A full consistency check of one archive, for `epktool verify` and tests.
#pragma once

#include <string>
#include <vector>

namespace pack {

// Checks the archive at `path`: no rollback journal beside it; the header
// consistent with the file (file end = table offset + capacity * 48 = file
// size, record count below the capacity); the records in use sorted by hash
// and the rest of the table zero; the live count right; every item's area
// inside the item region and not overlapping another; every live item's name
// and full path readable, its hash the hash of that path, its parent a live
// directory; and every file decoding to its unpacked length. Appends one
// line per problem to `problems` (at most `max_problems`, then a count of
// the rest). True when there is none. Reports of the archive code (boxes)
// may be shown for damaged items on the way.
bool VerifyArchive(const std::string& path, std::vector<std::string>* problems,
                   size_t max_problems = 50);

}  // namespace pack
