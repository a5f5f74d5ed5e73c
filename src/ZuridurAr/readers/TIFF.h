// Reader of TIFF files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TTIFFGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TTIFFGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
