// The embedded configuration block: finding, unscrambling and unpacking it
// for the engine, and making it for launcher-tool.
#include "engine/embedded_config.h"

#include <cstring>
#include <vector>

#include "engine/config_key.h"
#include "pack/codec.h"
#include "pack/lzma_block.h"

namespace engine {
namespace {

// Kept apart from the search so the table holds the marker once only.
constexpr uint8_t kMarker[kConfigMarkerSize] = {0x74, 0x78, 0x74, 0x45, 0x6E, 0x63, 0x72, 0x1A};

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

const uint8_t* ConfigMarker() { return kMarker; }

int64_t FindConfigBlock(const uint8_t* data, size_t size) {
  if (size < kConfigHeaderSize) return -1;
  for (size_t i = size - kConfigHeaderSize + 1; i-- > 0;) {
    if (data[i] == kMarker[0] && std::memcmp(data + i, kMarker, kConfigMarkerSize) == 0) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

void ScrambleConfig(uint8_t* data, size_t size) {
  for (size_t j = 0; j < size; ++j) data[j] ^= kConfigKeyTable[j & 0xFF];
}

bool ReadConfigBlock(const uint8_t* data, size_t size, std::string* utf16le_text) {
  int64_t at = FindConfigBlock(data, size);
  if (at < 0) return false;
  const uint8_t* header = data + at;
  uint32_t unpacked = ReadLe32(header + kConfigMarkerSize);
  if (unpacked == 0 || unpacked > kMaxConfigTextBytes) return false;
  // Whatever follows the stream (a signature trailer) is unscrambled too
  // and left unread by the decoder, which stops at the claimed size.
  std::vector<uint8_t> packed(header + kConfigHeaderSize, data + size);
  ScrambleConfig(packed.data(), packed.size());
  std::string text(unpacked, '\0');
  pack::CodecJob job;
  job.method = pack::kMethodLzma;
  job.direction = 0;
  job.source = packed.data();
  job.destination = reinterpret_cast<uint8_t*>(text.data());
  job.input_length = static_cast<uint32_t>(packed.size());
  job.capacity = unpacked;
  pack::RunCodec(pack::kMethodLzma, &job);
  if (!job.success || job.output_length != unpacked) return false;
  *utf16le_text = std::move(text);
  return true;
}

bool MakeConfigBlock(std::string_view utf16le_text, std::string* block) {
  if (utf16le_text.empty() || utf16le_text.size() > kMaxConfigTextBytes) return false;
  size_t capacity = utf16le_text.size() + utf16le_text.size() / 2 + 1024;
  std::vector<uint8_t> packed(capacity);
  size_t packed_length = capacity;
  if (pack::lzma_block::Encode(reinterpret_cast<const uint8_t*>(utf16le_text.data()),
                               utf16le_text.size(), packed.data(),
                               &packed_length) != pack::lzma_block::kOk) {
    return false;
  }
  packed.resize(packed_length);
  ScrambleConfig(packed.data(), packed.size());
  uint32_t n = static_cast<uint32_t>(utf16le_text.size());
  block->assign(reinterpret_cast<const char*>(kMarker), kConfigMarkerSize);
  for (int i = 0; i < 4; ++i) block->push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  block->append(reinterpret_cast<const char*>(packed.data()), packed.size());
  return true;
}

}  // namespace engine
