// The one bridge from the library's bitmaps to Qt: a TBitmap of any pixel
// format becomes a QImage with the same colours and transparency.
#pragma once

#include <QImage>
#include <memory>

#include "platform/Graphics.h"

// Indexed bitmaps keep their colour table; 15, 16 and 24-bit ones keep their
// depth; 32-bit ones carry alpha only when AlphaFormat is afDefined. A
// Transparent bitmap's transparent colour gets alpha 0. An empty bitmap
// gives a null image.
QImage BitmapToQImage(const TBitmap& Bitmap);

// A 32-bit bitmap as Stretch makes it (blue, green, red bytes, then alpha
// or 255 when the bitmap has none; rows top down) becomes an image that
// shares its rows and owns it, without a copy. Other formats raise
// std::invalid_argument.
QImage AdoptBitmap(std::unique_ptr<TBitmap> Bitmap);
