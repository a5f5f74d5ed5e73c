#include "ZuridurAr/readers/PCX.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TPCXGraphic, "PCX or SCR")
