// Reader of portable bitmap, grey map and pixel map files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPPMGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPPMGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
