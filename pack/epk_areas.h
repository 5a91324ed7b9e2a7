// The areas that an archive's records claim (a live item's data and name, a
// free record's whole area) must lie between the header and the table and
// must not overlap: the writer reuses free areas and frees replaced items'
// areas, so a record that breaks this would make it write over the header,
// the table or another item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Reads `length` bytes at `offset` of an archive's file (or of a view of
// it); false when they can't all be read.
using ArchiveReader = std::function<bool(uint64_t offset, void* buffer, size_t length)>;

// True when the archive of `file_size` bytes seen through `read` reads
// consistently, without reports: its header's magic, a table that lies
// inside the file after the header and holds its record count, records
// sorted by hash, and areas as CheckAreas wants them. Recovery uses it to
// tell an archive that can be kept from one that can't.
bool LayoutChecksOut(const ArchiveReader& read, uint64_t file_size);

}  // namespace pack
