#include "ZuridurAr/readers/RLA.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TRLAGraphic, "RLA")
