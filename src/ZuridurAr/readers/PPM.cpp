#include "ZuridurAr/readers/PPM.h"

#include "GraphicStrings.h"

DEFINE_PENDING_READER(TPPMGraphic, "PBM, PGM or PPM")
