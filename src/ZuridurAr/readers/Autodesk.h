// Reader of the cel and picture files of Autodesk Animator (.cel, .pic): a
// 32-byte header (magic 0x9119), 256 palette entries of 6-bit red, green and
// blue, then one byte per pixel, rows from the top. Only the uncompressed
// 8-bit layout exists in these files; a header that declares another depth
// or a compression is refused rather than read as 8-bit data. The FLIC-style
// cels of Animator Pro (magic 0xAF12) are another format.
#pragma once

#include <cstdint>

#include "ZuridurAr/ZuridurAr.h"

class TAutodeskGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TAutodeskGraphic, TZuridurArGraphic)
public:
  TAutodeskGraphic();
  // Reads the 32-byte header. False when the magic is not 0x9119.
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;

protected:
  void LoadImage(TStream& Stream) override;
};
