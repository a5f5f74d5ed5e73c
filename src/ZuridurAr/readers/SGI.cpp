#include "ZuridurAr/readers/SGI.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TSGIGraphic, "sgi, bw or rgb(a)")
