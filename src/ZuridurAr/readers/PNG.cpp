#include "ZuridurAr/readers/PNG.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TPNGGraphic, "PNG")
