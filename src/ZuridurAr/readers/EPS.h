// Reader of the TIFF preview of Encapsulated PostScript files.
#pragma once

#include "ZuridurAr/readers/TIFF.h"

class TEPSGraphic : public TTIFFGraphic {
  DECLARE_ZURIDURAR_CLASS(TEPSGraphic, TTIFFGraphic)
  void LoadFromStream(TStream& Stream) override;
};
