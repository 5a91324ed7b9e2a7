// The areas that an archive's records claim (a live item's data and name, a
// free record's whole area) must lie between the header and the table and
// must not overlap: the writer reuses free areas and frees replaced items'
// areas, so a record that breaks this would make it write over the header,
// the table or another item.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pack/epk_archive.h"

namespace pack {

// Appends one line per faulty area of the open `archive` to `faults` (at
// most `max_faults` lines): an area of a live or free record that doesn't
// lie inside [64, table offset), and every pair of areas that overlap.
// Areas of length 0 claim nothing and are passed over. True when there is
// none.
bool CheckAreas(const EpkArchive& archive, std::vector<std::string>* faults,
                size_t max_faults = 50);

}  // namespace pack
