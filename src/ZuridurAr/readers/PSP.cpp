#include "ZuridurAr/readers/PSP.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TPSPGraphic, "PSP")
