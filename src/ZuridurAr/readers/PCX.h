// Reader of ZSoft Paintbrush and screen captures files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPCXGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPCXGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
