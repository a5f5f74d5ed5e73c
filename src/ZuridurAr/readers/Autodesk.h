// Reader of Autodesk Animator CEL and PIC files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TAutodeskGraphic : public TZuridurArGraphic {
  DECLARE_PENDING_READER(TAutodeskGraphic, TZuridurArGraphic)
};
