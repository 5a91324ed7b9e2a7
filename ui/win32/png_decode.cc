// The small PNG reader: chunks, inflating, and undoing the row filters.
#include "ui/win32/png_decode.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace ui::win32 {

namespace {

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Undoes one row's filter in place; `prev` is the row above (zeros for
// the first), `bpp` the bytes a pixel.
bool Unfilter(int type, unsigned char* row, const unsigned char* prev, size_t length, size_t bpp) {
  for (size_t i = 0; i < length; ++i) {
    int a = i >= bpp ? row[i - bpp] : 0;
    int b = prev[i];
    int c = i >= bpp ? prev[i - bpp] : 0;
    int add = 0;
    switch (type) {
      case 0: return true;
      case 1: add = a; break;
      case 2: add = b; break;
      case 3: add = (a + b) / 2; break;
      case 4: {
        int p = a + b - c;
        int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        add = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
        break;
      }
      default: return false;
    }
    row[i] = static_cast<unsigned char>(row[i] + add);
  }
  return true;
}

}  // namespace

bool DecodeSimplePng(const void* bytes, size_t size, DecodedPng* out) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (size < 8 || std::memcmp(p, kSignature, 8) != 0) return false;
  uint32_t width = 0, height = 0;
  size_t bpp = 0;
  std::vector<unsigned char> compressed;
  for (size_t at = 8; at + 12 <= size;) {
    uint32_t length = BigEndian32(p + at);
    if (length > size - at - 12) return false;
    const unsigned char* kind = p + at + 4;
    const unsigned char* body = p + at + 8;
    if (std::memcmp(kind, "IHDR", 4) == 0) {
      if (length != 13) return false;
      width = BigEndian32(body);
      height = BigEndian32(body + 4);
      // 8 bits a sample, RGB (2) or RGBA (6), standard compression and
      // filters, not interlaced.
      if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] || body[11] || body[12]) {
        return false;
      }
      bpp = body[9] == 2 ? 3 : 4;
    } else if (std::memcmp(kind, "IDAT", 4) == 0) {
      compressed.insert(compressed.end(), body, body + length);
    } else if (std::memcmp(kind, "IEND", 4) == 0) {
      break;
    }
    at += 12 + static_cast<size_t>(length);
  }
  if (bpp == 0 || width == 0 || height == 0 || width > 16384 || height > 16384) return false;
  size_t stride = width * bpp;
  std::vector<unsigned char> raw((stride + 1) * height);
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &raw_size, compressed.data(), static_cast<uLong>(compressed.size())) !=
          Z_OK ||
      raw_size != raw.size()) {
    return false;
  }
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->pixels.resize(static_cast<size_t>(width) * height);
  std::vector<unsigned char> zeros(stride, 0);
  for (uint32_t y = 0; y < height; ++y) {
    unsigned char* row = raw.data() + y * (stride + 1);
    const unsigned char* prev = y == 0 ? zeros.data() : raw.data() + (y - 1) * (stride + 1) + 1;
    if (!Unfilter(row[0], row + 1, prev, stride, bpp)) return false;
    uint32_t* line = out->pixels.data() + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* px = row + 1 + x * bpp;
      uint32_t alpha = bpp == 4 ? px[3] : 0xFF;
      line[x] = (alpha << 24) | (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
    }
  }
  return true;
}

}  // namespace ui::win32
