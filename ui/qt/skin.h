// The window's pictures: the built-in artwork (Qt resources), each of which
// a picture of the same name in the configuration folder's skin/ replaces,
// and the window shape that the background's magenta pixels cut out.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QString>
#include <functional>

namespace ui {

// Registers the built-in pictures (once per process; safe to repeat).
void InitSkinResources();

// The picture `name` (for example "background.png"): `skin_dir`/name when
// that file exists and loads, else the built-in one. A wrong-sized
// replacement is used as it is.
QPixmap LoadSkinPicture(const QString& skin_dir, const QString& name);

// Starts decoding every built-in picture, and the background's shape, on
// a thread of its own, so that the window finds them ready; `first`, when
// given, runs on that thread before (one thread for all such work: every
// running thread makes the program's own memory changes, such as loading
// the toolkit's libraries, slower). Main thread, as early as the program
// likes: before the application object too. Does nothing, `first`
// included, once started.
void PrefetchBuiltInPictures(std::function<void()> first = {});

// The built-in picture `name` decoded now (null when there is none).
QImage ReadBuiltInPicture(const QString& name);

// The background picture (as LoadSkinPicture finds it) and the window's
// shape cut out of it (as ShapeFromPicture makes it).
struct SkinBackground {
  QPixmap picture;
  QRegion shape;
};
SkinBackground LoadSkinBackground(const QString& skin_dir);

// The non-magenta (RGB 255, 0, 255) pixels of `picture` as a region: the
// whole rectangle for a picture without magenta, empty for an all-magenta
// one.
QRegion ShapeFromPicture(const QPixmap& picture);

}  // namespace ui
