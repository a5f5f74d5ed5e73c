#include "ZuridurAr/readers/PCD.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TPCDGraphic, "PCD")
