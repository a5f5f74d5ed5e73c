// Thumbnails for file managers: the picture shrunk to fit a square, its
// proportions kept, through the library's Lanczos 3 filter.
#pragma once

#include "platform/Graphics.h"
#include "platform/Types.h"

// The size of the thumbnail of a Width x Height picture within Size x Size:
// the longer side becomes Size, the other in proportion and at least 1;
// smaller pictures keep their size.
TSize ThumbnailSize(int Width, int Height, int Size);

// Picture shrunk to its ThumbnailSize in Target (32-bit, alpha defined when
// Picture has transparency).
void MakeThumbnail(const TBitmap& Picture, int Size, TBitmap& Target);
