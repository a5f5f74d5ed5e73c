// Reader of Photoshop files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPSDGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPSDGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
