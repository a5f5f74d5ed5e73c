// Reader of the TIFF preview of Encapsulated PostScript files.
#pragma once

#include "ZuridurAr/readers/TIFF.h"

class TEPSGraphic : public TTIFFGraphic {
  DECLARE_PENDING_READER(TEPSGraphic, TTIFFGraphic)
};
