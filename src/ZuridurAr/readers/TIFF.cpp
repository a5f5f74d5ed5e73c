#include "ZuridurAr/readers/TIFF.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TTIFFGraphic, "TIF/TIFF")
