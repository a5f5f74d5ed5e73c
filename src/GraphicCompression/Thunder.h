// Thunderscan's 4-bit grey coding (TIFF compression 32809).
#pragma once

#include "GraphicCompression/Decoder.h"

class TThunderDecoder : public TDecoder {
public:
  // RowWidth is the image width in pixels: each row decodes into
  // (RowWidth + 1) div 2 bytes, two pixels a byte, the first in the high
  // nibble.
  explicit TThunderDecoder(std::uint32_t RowWidth);

  // Rows one after another into the OutCount bytes (a last partial row is cut
  // there) while codes remain in the InCount bytes; every row starts from
  // pixel value 0 and takes the codes that follow the last row's. Code byte c
  // by its top two bits: 00 repeats the last pixel c & 63 times; 01 holds
  // three 2-bit deltas (+0, +1, none, -1), 10 two 3-bit deltas (+0..+3, none,
  // -3..-1), both wrapping within 4 bits; 11 is the pixel c & 15. Pixels past
  // the row's end are dropped. Both cursors are left unchanged.
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;

private:
  std::uint32_t FRowWidth;
};
