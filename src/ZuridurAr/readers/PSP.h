// Reader of Paint Shop Pro files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPSPGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPSPGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
