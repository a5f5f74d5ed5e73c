// Reader of Paint Shop Pro files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPSPGraphic : public TZuridurArGraphic {
  DECLARE_PENDING_READER(TPSPGraphic, TZuridurArGraphic)
};
