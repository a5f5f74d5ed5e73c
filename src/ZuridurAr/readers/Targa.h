// Reader and writer of Truevision Targa files. Read:
//   image types 1 (colour-mapped), 2 (true colour) and 3 (grey), stored
//     plainly or as run-length packets (types 9, 10, 11); the types without
//     pixel data are refused unless their picture is empty;
//   8-bit indices or grey levels, 15- and 16-bit pixels (5 bits each of red,
//     green and blue; the top bit is not read), 24-bit blue-green-red,
//     32-bit blue-green-red-alpha, and 16-bit grey with alpha;
//   colour maps of 15-, 16-, 24- and 32-bit entries, placed from the
//     header's first entry index on (at most 256 entries are kept);
//   rows stored bottom first or top first, left to right or right to left;
//   run-length packets that run on from one row into the next;
//   the ID field is skipped; the Targa 2.0 footer and extension area are
//     not read.
// 32-bit pictures and grey with alpha get AlphaFormat afDefined when the
// descriptor counts alpha bits, and, when it counts none (many writers leave
// it at 0), when their alpha bytes are neither all 0 (padding: the picture
// is shown opaque) nor all 255.
//
// Written: 8 bits with a 256-entry 24-bit colour map (1- and 4-bit bitmaps
// are widened to 8 bits), 16 bits (5-5-5), 24 bits and 32 bits (alpha 255
// where the bitmap has none), top row first, run-length encoded or not.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TTargaGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TTargaGraphic, TZuridurArGraphic)
public:
  TTargaGraphic();
  // Reads the 18-byte header; always true.
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;
  // Run-length encoded.
  void SaveToStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream, bool Compressed);

protected:
  void LoadImage(TStream& Stream) override;

private:
  TPixelFormat ConfigureColors();
  void ChooseAlphaFormat(bool Declared);
};
