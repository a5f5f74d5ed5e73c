// Reader of Photoshop files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPSDGraphic : public TZuridurArGraphic {
  DECLARE_PENDING_READER(TPSDGraphic, TZuridurArGraphic)
};
