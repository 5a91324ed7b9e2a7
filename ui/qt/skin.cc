// Skin pictures and the window shape.
#include "ui/qt/skin.h"

#include <QBitmap>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <future>

// Outside any namespace, as the resource compiler's registration wants.
static void InitSkinResourcesOnce() { Q_INIT_RESOURCE(skin); }

namespace ui {

void InitSkinResources() {
  static bool done = (InitSkinResourcesOnce(), true);
  (void)done;
}

namespace {

QImage ReadBuiltIn(const QString& name) {
  // The built-in pictures are PNG, which Qt reads itself: reading them as
  // that alone spares it loading every image format plug-in to ask whether
  // it knows them, before the first paint.
  QImageReader reader(QStringLiteral(":/skin/") + name, "png");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

// The one picture being read ahead, if any. Window's thread only.
struct Prefetched {
  QString name;
  std::future<QImage> image;
};
Prefetched& PrefetchedPicture() {
  static Prefetched prefetched;
  return prefetched;
}

}  // namespace

void PrefetchBuiltInPicture(const QString& name) {
  Prefetched& p = PrefetchedPicture();
  if (p.image.valid()) return;
  p.name = name;
  p.image = std::async(std::launch::async, [name] { return ReadBuiltIn(name); });
}

QPixmap LoadSkinPicture(const QString& skin_dir, const QString& name) {
  if (!skin_dir.isEmpty()) {
    QString path = QDir(skin_dir).filePath(name);
    if (QFileInfo(path).isFile()) {
      QPixmap picture(path);
      if (!picture.isNull()) return picture;
    }
  }
  Prefetched& p = PrefetchedPicture();
  if (p.image.valid() && p.name == name) return QPixmap::fromImage(p.image.get());
  return QPixmap::fromImage(ReadBuiltIn(name));
}

QRegion ShapeFromPicture(const QPixmap& picture) {
  if (picture.isNull()) return {};
  QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
  // The mask's set bits are the pixels that differ from magenta.
  QImage mask = image.createMaskFromColor(qRgb(255, 0, 255), Qt::MaskInColor);
  return QRegion(QBitmap::fromImage(mask));
}

}  // namespace ui
