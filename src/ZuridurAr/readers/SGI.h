// Reader of Silicon Graphics files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TSGIGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TSGIGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
