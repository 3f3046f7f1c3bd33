#pragma once

#include <QImage>
#include <QSize>

#include "core/picture/picture.h"

namespace kvui {

// A core picture as a Qt image (ARGB32, not premultiplied); palette indices
// take their palette colours.
QImage ToQImage(const kv::Picture& picture);

// The image enlarged `scale` times with sharp pixels (each pixel a square),
// drawn over a grey checkerboard so that transparent parts show as such.
QImage OnCheckerboard(const QImage& image, int scale);

// A thumbnail no larger than `box`: enlarged by a whole factor while it fits,
// or shrunk smoothly when the image is larger, over a checkerboard.
QImage Thumbnail(const QImage& image, QSize box);

}  // namespace kvui
