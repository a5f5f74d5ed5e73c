// Reader of Dr. Halo CUT files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TCUTGraphic : public TZuridurArGraphic {
  DECLARE_PENDING_READER(TCUTGraphic, TZuridurArGraphic)
};
