/*
 * Converts parts of bitmap rows to colour bytes and keeps the last two. Read first looks for the
 * same range in both slots, and otherwise overwrites the one not used last.
 */
#include "RowSlices.h"

#include <algorithm>

TRowSlices::TRowSlices(const TBitmap& Bitmap, bool Alpha) : FBitmap(Bitmap), FChannels(Alpha ? 4 : 3) {
  // Four bytes a pixel even for three channels, since ReadRGBA writes alpha before it is squeezed
  // out.
  for (TSlot& Slot : FSlots) Slot.Bytes.resize(4 * std::size_t(SlicePixels + 1));
}

const std::uint8_t* TRowSlices::Read(int Y, int First, int Count) {
  Count = std::clamp(Count, 0, SlicePixels + 1);
  for (std::size_t I = 0; I < FSlots.size(); ++I) {
    const TSlot& Slot = FSlots[I];
    if (Slot.Y == Y && Slot.First == First && Slot.Count == Count) {
      FLast = I;
      return Slot.Bytes.data();
    }
  }
  FLast = 1 - FLast;
  TSlot& Slot = FSlots[FLast];
  Slot.Y = Y, Slot.First = First, Slot.Count = Count;
  std::uint8_t* Bytes = Slot.Bytes.data();
  FBitmap.ReadRGBA(Y, First, Count, Bytes);
  // Red, green, blue moved down over the alpha bytes, in place.
  if (FChannels == 3)
    for (std::size_t X = 0; X < std::size_t(Count); ++X)
      for (std::size_t K = 0; K < 3; ++K) Bytes[3 * X + K] = Bytes[4 * X + K];
  return Bytes;
}
