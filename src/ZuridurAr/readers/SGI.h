// Reader of Silicon Graphics files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TSGIGraphic : public TZuridurArGraphic {
  DECLARE_PENDING_READER(TSGIGraphic, TZuridurArGraphic)
};
