// Reader of Dr. Halo CUT files (.cut): a 6-byte header (width, height, a
// reserved word), then one run-length coded row of 8-bit palette indices
// after another, each a 2-byte count followed by packets up to a zero byte.
// The colours live in a palette file of the same name with the extension
// ".pal" (".PAL" is tried too, as a case-blind file system would):
//   a 40-byte header giving the highest index and the largest red, green
//     and blue values, then entries of three 16-bit words in 512-byte
//     blocks that no entry crosses;
//   components are scaled from those largest values to 0..255 (a header
//     that declares 0 has the low byte of each word taken as it is);
//   entries beyond the 256th are not read.
// Without a palette file (or when loaded from a stream alone) the indices
// are shown as a grey ramp. Rows whose codes end early leave the rest of the
// row zero; rows after the end of the data stay zero.
#pragma once

#include <cstdint>
#include <string>

#include "ZuridurAr/ZuridurAr.h"

class TCUTGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TCUTGraphic, TZuridurArGraphic)
public:
  TCUTGraphic();
  // Reads width and height; always true: any four bytes make a header.
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;
  // Remembers the palette file beside FileName, then loads FileName.
  void LoadFromFile(const std::string& FileName) override;
  // The palette file of the last LoadFromFile; empty before.
  const std::string& PalettePath() const { return FPalettePath; }

protected:
  void LoadImage(TStream& Stream) override;

private:
  HPALETTE LoadPalette() const;

  std::string FPalettePath;
};
