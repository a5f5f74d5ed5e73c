// Reader of Alias/Wavefront RLA files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TRLAGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TRLAGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
