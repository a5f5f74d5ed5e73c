#include "ZuridurAr/readers/EPS.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TEPSGraphic, "EPS")
