// The configuration block that operators append to the launcher program:
// a marker, the unpacked size, and an LZMA stream of a UTF-16LE INI text,
// scrambled with the key table of config_key.h. Read by the engine, written
// by launcher-tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Layout: marker (8 bytes), unpacked size N (unsigned 32-bit little-endian),
// then the scrambled packed data up to the end of the file.
constexpr size_t kConfigMarkerSize = 8;
constexpr size_t kConfigHeaderSize = 12;
// A block that claims more unpacked bytes than this is damaged (a
// configuration is a few hundred bytes).
constexpr uint32_t kMaxConfigTextBytes = 1u << 20;

// The marker bytes 74 78 74 45 6E 63 72 1A.
const uint8_t* ConfigMarker();

// The offset of the block in `size` bytes of a program file, or -1. The
// block is the last marker that leaves room for the size field: it is
// appended after every byte of the program, whose own code may hold the
// marker, and only a signature trailer may follow it.
int64_t FindConfigBlock(const uint8_t* data, size_t size);

// XORs `size` bytes with the key stream: byte j with entry j mod 256 of the
// key table. Its own inverse.
void ScrambleConfig(uint8_t* data, size_t size);

// Unpacks the block found in a program file's bytes into its UTF-16LE INI
// text. False when there is no block, it claims more than
// kMaxConfigTextBytes, or the stream doesn't unpack to the claimed size.
bool ReadConfigBlock(const uint8_t* data, size_t size, std::string* utf16le_text);

// Makes a block (marker, size, scrambled LZMA stream) from a UTF-16LE INI
// text. False when the text is empty or too large, or packing failed.
bool MakeConfigBlock(std::string_view utf16le_text, std::string* block);

}  // namespace engine
