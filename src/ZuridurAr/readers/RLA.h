// Reader of Alias/Wavefront RLA files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TRLAGraphic : public TZuridurArGraphic {
  DECLARE_PENDING_READER(TRLAGraphic, TZuridurArGraphic)
};
