// Skin pictures and the window shape.
#include "ui/qt/skin.h"

#include <png.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QResource>
#include <QtEndian>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "ui/layout/shape.h"

// Outside any namespace, as the resource compiler's registration wants.
static void InitSkinResourcesOnce() { Q_INIT_RESOURCE(skin); }

namespace ui {

void InitSkinResources() {
  static bool done = (InitSkinResourcesOnce(), true);
  (void)done;
}

namespace {

// The built-in pictures, the background first: it is the largest and the
// first one the window wants.
const char* const kBuiltInPictures[] = {
    "background.png",     "icon.png",           "start.png",          "start_hover.png",
    "start_disabled.png", "minimise.png",       "minimise_hover.png", "close.png",
    "close_hover.png",    "progress_track.png", "progress_fill.png"};

// A picture decoded without Qt: 32-bit pixels in QImage's ARGB32 layout
// (premultiplied when `alpha`), rows packed.
struct Pixels {
  int width = 0;
  int height = 0;
  bool alpha = false;
  std::unique_ptr<uint32_t[]> data;
};

// Decodes a PNG with the PNG library alone. Qt's own reader would first
// look through every image format plug-in, which may only happen on the
// thread that owns the application object; this runs on any thread, even
// before that object exists.
bool DecodePng(const QByteArray& bytes, Pixels* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.constData(),
                                        static_cast<size_t>(bytes.size()))) {
    return false;
  }
  out->alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // ARGB32 is 0xAARRGGBB in a native 32-bit word.
  image.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  const size_t count = static_cast<size_t>(image.width) * image.height;
  // Every pixel is written by the decoder: no need to clear them first.
  out->data = std::make_unique_for_overwrite<uint32_t[]>(count);
  if (!png_image_finish_read(&image, nullptr, out->data.get(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  if (out->alpha) {
    for (size_t i = 0; i < count; ++i) out->data[i] = qPremultiply(out->data[i]);
  }
  return true;
}

// The shape's rectangles as Qt takes them.
std::vector<QRect> ShapeRects(const uint32_t* pixels, int width, int height, qsizetype stride) {
  std::vector<QRect> rects;
  for (const layout::Rect& r : layout::ShapeRects(pixels, width, height, stride)) {
    rects.emplace_back(r.x, r.y, r.width, r.height);
  }
  return rects;
}

QRegion RegionFromRects(const std::vector<QRect>& rects) {
  QRegion region;
  if (!rects.empty()) region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

// Wraps decoded pixels without copying them.
QImage ImageFromPixels(Pixels pixels) {
  uint32_t* owned = pixels.data.release();
  return QImage(
      reinterpret_cast<uchar*>(owned), pixels.width, pixels.height,
      static_cast<qsizetype>(pixels.width) * 4,
      pixels.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32,
      [](void* p) { delete[] static_cast<uint32_t*>(p); }, owned);
}

// The resource's bytes: a pointer into the program's data, or unpacked
// when the resource compiler packed them.
QByteArray ResourceBytes(const QString& name) {
  QResource resource(QStringLiteral(":/skin/") + name);
  if (!resource.isValid()) return {};
  if (resource.compressionAlgorithm() != QResource::NoCompression) {
    return resource.uncompressedData();
  }
  return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                 static_cast<qsizetype>(resource.size()));
}

// The built-in pictures being decoded ahead, and the background's shape.
struct Decoded {
  std::map<QString, Pixels> pictures;
  std::vector<QRect> shape;
};
std::future<Decoded>& Prefetch() {
  static std::future<Decoded> prefetch;
  return prefetch;
}

// What the prefetch gave, as pictures; taken once, on the window's thread.
struct Taken {
  std::map<QString, QImage> pictures;
  std::vector<QRect> shape;
};
Taken& TakePrefetched() {
  static Taken taken;
  if (Prefetch().valid()) {
    Decoded decoded = Prefetch().get();
    for (auto& [name, pixels] : decoded.pictures) {
      taken.pictures.emplace(name, ImageFromPixels(std::move(pixels)));
    }
    taken.shape = std::move(decoded.shape);
  }
  return taken;
}

}  // namespace

void PrefetchBuiltInPictures(std::function<void()> first) {
  if (Prefetch().valid()) return;
  InitSkinResources();
  // The bytes are found here, on the calling thread; the thread only
  // decodes them and touches no Qt object.
  std::vector<std::pair<QString, QByteArray>> sources;
  for (const char* name : kBuiltInPictures) {
    QString n = QString::fromLatin1(name);
    sources.emplace_back(n, ResourceBytes(n));
  }
  Prefetch() =
      std::async(std::launch::async, [sources = std::move(sources), first = std::move(first)] {
        if (first) first();
        Decoded decoded;
        for (const auto& [name, bytes] : sources) {
          Pixels pixels;
          if (!DecodePng(bytes, &pixels)) continue;
          if (name == QLatin1String("background.png")) {
            decoded.shape =
                ShapeRects(pixels.data.get(), pixels.width, pixels.height, pixels.width);
          }
          decoded.pictures.emplace(name, std::move(pixels));
        }
        return decoded;
      });
}

QImage ReadBuiltInPicture(const QString& name) {
  QByteArray bytes = ResourceBytes(name);
  Pixels pixels;
  if (!DecodePng(bytes, &pixels)) return {};
  return ImageFromPixels(std::move(pixels));
}

namespace {

// The replacement in the skin folder, or a null picture.
QPixmap Replacement(const QString& skin_dir, const QString& name) {
  if (skin_dir.isEmpty()) return {};
  QString path = QDir(skin_dir).filePath(name);
  if (!QFileInfo(path).isFile()) return {};
  return QPixmap(path);
}

QImage BuiltIn(const QString& name) {
  Taken& taken = TakePrefetched();
  auto found = taken.pictures.find(name);
  // Kept: a picture can be asked for more than once (a button's normal and
  // disabled states may share one).
  return found == taken.pictures.end() ? ReadBuiltInPicture(name) : found->second;
}

}  // namespace

QPixmap LoadSkinPicture(const QString& skin_dir, const QString& name) {
  QPixmap replacement = Replacement(skin_dir, name);
  if (!replacement.isNull()) return replacement;
  return QPixmap::fromImage(BuiltIn(name));
}

SkinBackground LoadSkinBackground(const QString& skin_dir) {
  const QString name = QStringLiteral("background.png");
  SkinBackground background;
  background.picture = Replacement(skin_dir, name);
  if (!background.picture.isNull()) {
    background.shape = ShapeFromPicture(background.picture);
    return background;
  }
  Taken& taken = TakePrefetched();
  auto found = taken.pictures.find(name);
  if (found == taken.pictures.end()) {
    background.picture = QPixmap::fromImage(ReadBuiltInPicture(name));
    background.shape = ShapeFromPicture(background.picture);
    return background;
  }
  // Taken out: the only copy of the largest picture becomes the pixmap.
  background.picture = QPixmap::fromImage(std::move(found->second));
  background.shape = RegionFromRects(taken.shape);
  taken.pictures.erase(found);
  return background;
}

QRegion ShapeFromPicture(const QPixmap& picture) {
  if (picture.isNull()) return {};
  QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
  return RegionFromRects(ShapeRects(reinterpret_cast<const uint32_t*>(image.constBits()),
                                    image.width(), image.height(), image.bytesPerLine() / 4));
}

}  // namespace ui
