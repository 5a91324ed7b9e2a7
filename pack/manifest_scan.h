// Describing what is on disk in a manifest's terms: an archive's items with
// the SHA-256 of their stored bytes, a loose file's size and SHA-256; each
// blob is handed to a sink on the way (the operator's content store).
#pragma once

#include <cstdint>
#include <string>

#include "pack/manifest.h"

namespace pack {

// Receives each blob described (the same digest may come more than once).
class BlobSink {
 public:
  virtual ~BlobSink() = default;
  // The stored bytes of an archive item.
  virtual bool AddBytes(const std::string& sha256, const uint8_t* data, size_t size) = 0;
  // A whole loose file, by its path on this system.
  virtual bool AddFile(const std::string& sha256, const std::string& native_path) = 0;
};

// Describes the archive at `native_path` (a path of this system) under the
// manifest path `manifest_path`: the header words kept as read and every
// live item, sorted by path. `sink` (may be null) gets every file item's
// stored bytes. False, with `*error` set, when the archive doesn't open,
// its areas don't check out, or an item can't be read or named.
bool DescribeArchive(const std::string& native_path, const std::string& manifest_path,
                     ManifestArchive* out, BlobSink* sink, std::string* error);

// Describes the loose file at `native_path`; `sink` (may be null) gets it.
// False, with `*error` set, when it can't be read.
bool DescribeLooseFile(const std::string& native_path, const std::string& manifest_path,
                       ManifestFile* out, BlobSink* sink, std::string* error);

// SHA-256 (64 lower-case digits) of the file at `native_path`, read in
// pieces; an empty file has the digest of no bytes. False when it can't be
// opened or read.
bool FileSha256(const std::string& native_path, std::string* sha256, uint64_t* size);

}  // namespace pack
