// Reader of Truevision Targa files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TTargaGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TTargaGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
