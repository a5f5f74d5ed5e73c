/*
 * Shrinks a picture until its longer side fits a given size, keeping its proportions.
 */
#include "Thumbnail.h"

#include <algorithm>
#include <cmath>

#include "GraphicColor/Resample.h"

TSize ThumbnailSize(int Width, int Height, int Size) {
  const int Longer = std::max(Width, Height);
  if (Longer <= Size) return {Width, Height};
  const double Scale = double(Size) / Longer;
  // A 1000 x 2 picture at size 128 gives 128 x 1, as 0.256 would round to 0.
  const auto Side = [&](int Length) { return std::max(1, static_cast<int>(std::lround(Length * Scale))); };
  return {Side(Width), Side(Height)};
}

void MakeThumbnail(const TBitmap& Picture, int Size, TBitmap& Target) {
  const TSize S = ThumbnailSize(Picture.Width(), Picture.Height(), Size);
  Stretch(S.cx, S.cy, sfLanczos3, Picture, Target);
}
