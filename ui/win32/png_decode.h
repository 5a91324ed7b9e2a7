// A small PNG reader for the window's built-in pictures: 8-bit RGB or RGBA,
// not interlaced, the form res/make_skin.py writes. It needs only zlib, so
// the first paint waits for no system image decoder (loading the system's
// COM libraries costs more than the whole paint under Wine); any other
// form is left to the system's decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui::win32 {

struct DecodedPng {
  int width = 0;
  int height = 0;
  // 0xAARRGGBB words (blue, green, red, alpha in memory), rows packed.
  std::vector<uint32_t> pixels;
};

// Decodes `bytes` when they are a PNG of that form and intact; false
// otherwise (other forms, damage, a size over 16384 pixels a side).
bool DecodeSimplePng(const void* bytes, size_t size, DecodedPng* out);

}  // namespace ui::win32
