#include "ZuridurAr/readers/PSD.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TPSDGraphic, "PSD or PDD")
