// Reader of Portable Network Graphics files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPNGGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPNGGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
