// The tool's writers read a picture's rows as red, green, blue (and alpha)
// bytes a slice at a time, so that a very wide picture (178 million pixels
// in one row fit the pixel limit) costs them a bounded buffer, not a
// converted row of up to 7 bytes a pixel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Graphics.h"

class TRowSlices {
public:
  // Pixels in a slice: 64 KB of red, green, blue and alpha.
  static constexpr int SlicePixels = 16384;

  // Alpha: four bytes a pixel (alpha 255 where the picture has none),
  // otherwise three.
  TRowSlices(const TBitmap& Bitmap, bool Alpha);

  int Channels() const { return FChannels; }
  // The bytes of pixels First .. First + Count - 1 of row Y, Count at most
  // SlicePixels + 1. They stay valid until the second call after this one
  // that reads other pixels: a writer reading the row above and then its
  // own row, slice by slice, reads each once when rows fit in a slice.
  const std::uint8_t* Read(int Y, int First, int Count);

private:
  struct TSlot {
    int Y = -1, First = 0, Count = 0;
    std::vector<std::uint8_t> Bytes;
  };

  const TBitmap& FBitmap;
  const int FChannels;
  std::array<TSlot, 2> FSlots;
  std::size_t FLast = 0;  // the slot read last
};
