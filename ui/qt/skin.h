// The window's pictures: the built-in artwork (Qt resources), each of which
// a picture of the same name in the configuration folder's skin/ replaces,
// and the window shape that the background's magenta pixels cut out.
#pragma once

#include <QPixmap>
#include <QRegion>
#include <QString>

namespace ui {

// Registers the built-in pictures (once per process; safe to repeat).
void InitSkinResources();

// The picture `name` (for example "background.png"): `skin_dir`/name when
// that file exists and loads, else the built-in one. A wrong-sized
// replacement is used as it is.
QPixmap LoadSkinPicture(const QString& skin_dir, const QString& name);

// Starts reading the built-in picture `name` on a thread of its own, so
// that the next LoadSkinPicture of that name finds it read. Window's thread,
// once the application object exists.
void PrefetchBuiltInPicture(const QString& name);

// The non-magenta (RGB 255, 0, 255) pixels of `picture` as a region: the
// whole rectangle for a picture without magenta, empty for an all-magenta
// one.
QRegion ShapeFromPicture(const QPixmap& picture);

}  // namespace ui
