// Reader of Kodak Photo-CD image packs (.pcd). A pack holds one picture at
// up to five resolutions: Base/16 (192 x 128), Base/4 and Base (768 x 512)
// stored uncompressed (for each pair of rows, two rows of luminance and one
// row of each chroma plane at half resolution), and optionally 4Base
// (1536 x 1024) and 16Base (3072 x 2048) as Huffman-coded residuals added to
// the lower resolution doubled. The reader loads the smallest one held that
// covers PreferredSize() (turned pictures measured as shown), the largest
// held when none does, and Base for 0 x 0. Pictures are turned a quarter
// either way when the pack says so. The chroma is doubled by interpolation
// and the PhotoYCC samples go through the colour manager to BGR. Overview
// packs ("PCD_OPA"), whose layout of thumbnails is unknown, are refused
// rather than guessed.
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
