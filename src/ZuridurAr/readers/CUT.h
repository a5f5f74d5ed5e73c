// Reader of Dr. Halo CUT files.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TCUTGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TCUTGraphic, TZuridurArGraphic)
  void LoadFromStream(TStream& Stream) override;
};
