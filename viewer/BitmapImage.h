// The one bridge from the library's bitmaps to Qt: a TBitmap of any pixel
// format becomes a QImage with the same colours and transparency.
#pragma once

#include <QImage>

#include "platform/Graphics.h"

// Indexed bitmaps keep their colour table; 15, 16 and 24-bit ones keep their
// depth; 32-bit ones carry alpha only when AlphaFormat is afDefined. A
// Transparent bitmap's transparent colour gets alpha 0. An empty bitmap
// gives a null image.
QImage BitmapToQImage(const TBitmap& Bitmap);
