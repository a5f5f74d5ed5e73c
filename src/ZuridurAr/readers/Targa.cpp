#include "ZuridurAr/readers/Targa.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TTargaGraphic, "TGA")
