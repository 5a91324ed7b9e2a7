// The window's shape, shared by both windows: the pixels of the
// background picture that are not magenta (RGB 255, 0, 255).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/layout/layout.h"

namespace ui::layout {

// True for a pixel (0xAARRGGBB, alpha ignored) that cuts the window.
constexpr bool IsMagenta(uint32_t pixel) { return (pixel & 0xFFFFFF) == 0xFF00FF; }

// The runs of non-magenta pixels of a picture of `width` x `height` pixels
// whose rows start `stride` pixels apart, as rectangles in bands: each
// row's runs from left to right, rows from the top, and a row whose runs
// repeat the row above it grows that band instead. Empty for an
// all-magenta picture; one rectangle for a picture without magenta.
std::vector<Rect> ShapeRects(const uint32_t* pixels, int width, int height, ptrdiff_t stride);

// The same shape at `dpi` (96 is 100 %): every rectangle's corners scaled,
// so the scaled rectangles still meet without gaps.
std::vector<Rect> ScaleShape(const std::vector<Rect>& rects, int dpi);

}  // namespace ui::layout
