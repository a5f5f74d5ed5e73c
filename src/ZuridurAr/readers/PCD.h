// Reader of Kodak Photo-CD image packs (.pcd). It shows the Base picture,
// 768 x 512 (512 x 768 when the pack says the picture is turned a quarter
// either way), which every pack stores uncompressed from sector 96 on: for
// each pair of rows, two rows of luminance and one row of each chroma plane
// at half resolution. The chroma is doubled by interpolation and the
// PhotoYCC samples go through the colour manager to BGR. The larger 4Base
// and 16Base pictures (Huffman-coded residuals) are not read, nor are
// overview packs ("PCD_OPA"), whose layout of thumbnails is refused rather
// than guessed.
#pragma once

#include <cstdint>

#include "ZuridurAr/ZuridurAr.h"

class TPCDGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPCDGraphic, TZuridurArGraphic)
public:
  TPCDGraphic();
  // Reads the first three sectors. FrameNumber chooses the resolution the
  // properties describe: 0 Base/16 (192 x 128), 1 Base/4, 2 Base, 3 4Base,
  // 4 16Base, 5 and above 64Base; an overview pack is described at Base/16.
  // False without either signature.
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;

protected:
  void LoadImage(TStream& Stream) override;
};
