// Reader of the TIFF preview of Encapsulated PostScript files: a binary
// header says where the preview lies; it is loaded as a TIFF file whose
// offsets count from its first byte.
#pragma once

#include "ZuridurAr/readers/TIFF.h"

class TEPSGraphic : public TTIFFGraphic {
  DECLARE_ZURIDURAR_CLASS(TEPSGraphic, TTIFFGraphic)
public:
  TEPSGraphic();
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;
};
