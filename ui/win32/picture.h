// The window's pictures on Windows: PNG files decoded by the system's
// image decoder (WIC) into device-independent bitmaps, from the skin
// override folder or from the program's built-in resources, and the
// window shape that the background's magenta pixels cut out.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui/layout/layout.h"

struct IWICBitmapDecoder;

namespace ui::win32 {

// A decoded picture: a 32-bit top-down DIB section (blue, green, red,
// alpha). A picture with see-through pixels keeps its colours premultiplied
// by alpha and is drawn blended over what lies beneath; an opaque one is
// copied. Owns its bitmap; move-only. Null when nothing could be decoded.
class Picture {
 public:
  Picture() = default;
  ~Picture();
  Picture(Picture&& other) noexcept;
  Picture& operator=(Picture&& other) noexcept;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool null() const { return bitmap_ == nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  HBITMAP bitmap() const { return bitmap_; }
  // True when some pixel is not fully opaque.
  bool has_alpha() const { return has_alpha_; }
  // The pixels as 0xAARRGGBB words (alpha as the file had it, the colours
  // premultiplied by it; an opaque pixel is as in the file), rows `width()`
  // apart; null for a null picture.
  const uint32_t* pixels() const { return pixels_; }

  // Decodes PNG (or any format the system decodes) bytes; a null picture
  // when they don't decode.
  static Picture Decode(const void* bytes, size_t size);
  // A picture of `width` x `height` 0xAARRGGBB pixels (copied; straight,
  // not premultiplied, alpha).
  static Picture FromPixels(int width, int height, const uint32_t* pixels);
  // The same for the file at `path` (UTF-8, "/" or "\\").
  static Picture DecodeFile(const std::string& path);

  // Draws the whole picture stretched over `dest` of `dc` (a plain block
  // copy when the sizes match and the picture is opaque; blended over what
  // `dc` holds when it has see-through pixels). Nothing for a null picture.
  void Draw(HDC dc, const RECT& dest) const;
  // The same for the part `source` (in the picture's pixels).
  void DrawPart(HDC dc, const RECT& dest, const RECT& source) const;

 private:
  static Picture FromDecoder(IWICBitmapDecoder* decoder);

  HBITMAP bitmap_ = nullptr;
  uint32_t* pixels_ = nullptr;  // inside the DIB section
  int width_ = 0;
  int height_ = 0;
  bool has_alpha_ = false;
};

// Starts the system's image decoder on this thread (COM, apartment
// threaded unless the thread has chosen already); true when it is there.
// Decode and DecodeFile call it; harmless to repeat.
bool StartImageDecoder();

// Starts decoding every built-in picture on a thread of its own, so that
// the window finds them ready. Once; as early as the program knows it will
// show the window, before the configuration is read.
void PrefetchBuiltInPictures();

// The picture `name` (for example "background.png"): `skin_dir`\name when
// that file exists and decodes, else the built-in one (a null picture when
// there is none). A wrong-sized replacement is used as it is.
Picture LoadSkinPicture(const std::string& skin_dir, const std::string& name);

// The built-in picture's bytes in this program's resources; false when the
// program has none of that name.
bool BuiltInPictureBytes(const std::string& name, const void** bytes, size_t* size);

// The window region for `picture` at `dpi`: its non-magenta pixels, scaled.
// Null (no region: the window keeps its rectangle) for a null picture; an
// empty region for an all-magenta one.
HRGN ShapeRegion(const Picture& picture, int dpi);

}  // namespace ui::win32
