// Reader of Kodak Photo-CD files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPCDGraphic : public TZuridurArGraphic {
  DECLARE_PENDING_READER(TPCDGraphic, TZuridurArGraphic)
};
