// The window shape from the background's magenta pixels.
#include "ui/layout/shape.h"

namespace ui::layout {

std::vector<Rect> ShapeRects(const uint32_t* pixels, int width, int height, ptrdiff_t stride) {
  std::vector<Rect> rects;
  size_t band = 0;  // where the band of the row above begins in `rects`
  std::vector<Rect> row;
  for (int y = 0; y < height; ++y) {
    const uint32_t* line = pixels + y * stride;
    row.clear();
    for (int x = 0; x < width;) {
      if (IsMagenta(line[x])) {
        ++x;
        continue;
      }
      int start = x;
      while (x < width && !IsMagenta(line[x])) ++x;
      row.push_back(Rect{start, y, x - start, 1});
    }
    bool same =
        y > 0 && !row.empty() && rects.size() - band == row.size() && rects[band].bottom() == y;
    for (size_t i = 0; same && i < row.size(); ++i) {
      same = rects[band + i].x == row[i].x && rects[band + i].width == row[i].width;
    }
    if (same) {
      for (size_t i = band; i < rects.size(); ++i) ++rects[i].height;
    } else {
      band = rects.size();
      rects.insert(rects.end(), row.begin(), row.end());
    }
  }
  return rects;
}

std::vector<Rect> ScaleShape(const std::vector<Rect>& rects, int dpi) {
  std::vector<Rect> scaled;
  scaled.reserve(rects.size());
  for (const Rect& r : rects) scaled.push_back(Scale(r, dpi));
  return scaled;
}

}  // namespace ui::layout
