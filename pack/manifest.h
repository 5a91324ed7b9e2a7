// The manifest of one version of a game installation: every loose file
// (path, size, SHA-256) and every pack archive with every item (its path
// inside the archive, the record fields that write it back exactly, and the
// SHA-256 of its stored bytes). Operators publish it beside a content store
// of the blobs it names, so an installation can be checked against it and
// repaired blob by blob. The text form is described in doc/manifest.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pack/epk_format.h"

namespace pack {

inline constexpr char kManifestMagic[] = "launcher-manifest 1";

// A file outside any archive. `path` is relative to the installation
// folder, with "/" between components.
struct ManifestFile {
  std::string path;
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case digits
};

// One item of an archive: a file or a folder, with the record fields that
// an identical record needs (the parent hash and the area follow from the
// path and the writer).
struct ManifestItem {
  std::string path;  // full backslash path inside the archive
  bool directory = false;
  uint8_t method = 0;
  uint32_t stored_length = 0;
  uint32_t unpacked_length = 0;
  uint32_t word24 = 0;
  uint32_t word28 = 0;
  uint8_t digest[16] = {};
  std::string sha256;  // of the stored bytes; "" for folders
};

// An archive: its path (as for loose files), the header words that are
// kept as read, and its items sorted by path.
struct ManifestArchive {
  std::string path;
  uint32_t word4 = 0;
  uint32_t word12 = 0;
  std::vector<ManifestItem> items;
};

struct Manifest {
  std::string version;
  std::vector<ManifestFile> files;        // sorted by path
  std::vector<ManifestArchive> archives;  // sorted by path
};

// The manifest as text (doc/manifest.md). Paths holding a tab, a line break
// or a zero byte can't be written: false, with `*error` naming the path.
bool WriteManifestText(const Manifest& manifest, std::string* text, std::string* error);

// Reads a manifest's text. False, with `*error` naming the line, for
// anything that isn't exactly the form written above: another magic, an
// unknown line, a bad number or digest, an item before any archive, a path
// that climbs out of the installation (".." or absolute), or no version.
bool ParseManifestText(std::string_view text, Manifest* manifest, std::string* error);

// True when `path` (either separator) is relative, has no empty, "." or
// ".." component, and holds no zero byte, tab or line break: a path that
// stays inside the folder it is joined to.
bool IsContainedPath(std::string_view path);

}  // namespace pack
