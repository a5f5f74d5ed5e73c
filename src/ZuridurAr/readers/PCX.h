// Reader of ZSoft Paintbrush files (.pcx, .pcc) and of the screen captures
// of the same layout whose first byte is 205 (.scr):
//   planes x bits per plane:
//     1 x 1  black and white;
//     1 x 2  four colours of the header palette, shown as a 4-bit bitmap;
//     1 x 4  sixteen colours of the header palette;
//     4 x 1  sixteen colours of the header palette, one bit of the index per
//            plane, assembled here;
//     3 x 1  the first eight colours of the header palette, assembled the
//            same way (old paint programs wrote them);
//     1 x 8  256 colours of the palette behind the data (marker 12), or
//            grey when palette info is 2 and that palette is missing;
//     3 x 8  red, green and blue planes;
//     4 x 8  red, green, blue and alpha planes (ImageMagick writes them);
//   a grey ramp instead of the header palette when palette info is 2, and
//   the system's 16 colours for version 3 files of more than one bit;
//   plain or run-length encoded data, whose runs may cross planes and rows.
// Data that end before the picture is full leave the rest of it zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZuridurAr/ZuridurAr.h"

class TPCXGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPCXGraphic, TZuridurArGraphic)
public:
  TPCXGraphic();
  // Reads the 128-byte header at the stream's position. False when the
  // first byte is neither 10 nor 205, or when the header's extent is
  // negative (XMax below XMin, YMax below YMin).
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;

protected:
  void LoadImage(TStream& Stream) override;

private:
  struct THeader {
    std::uint8_t Manufacturer = 0;  // 10, or 205 for screen captures
    std::uint8_t Version = 0;
    std::uint8_t Encoding = 0;      // 1: run-length encoded, else plain
    std::uint8_t BitsPerPixel = 0;  // of one plane
    std::uint16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    std::uint16_t ResolutionX = 0, ResolutionY = 0;
    std::array<std::uint8_t, 48> Palette{};  // 16 red, green, blue entries
    std::uint8_t Planes = 0;
    std::uint16_t BytesPerLine = 0;  // of one plane
    std::uint16_t PaletteInfo = 0;   // 2: grey
  };
  static THeader ReadHeader(TStream& Stream);

  // The palette of an indexed bitmap; DataSize counts the bytes behind the
  // header, where an 8-bit file keeps its palette at the end.
  HPALETTE BuildPalette(TStream& Stream, const THeader& Header, std::int64_t DataSize) const;
};
