#include "ZuridurAr/readers/CUT.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TCUTGraphic, "CUT")
