// Reader of Kodak Photo-CD files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPCDGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPCDGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
