// Reader of TIFF files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TTIFFGraphic : public TZuridurArGraphic {
  DECLARE_PENDING_READER(TTIFFGraphic, TZuridurArGraphic)
};
