#include "ZuridurAr/readers/Autodesk.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TAutodeskGraphic, "Autodesk")
