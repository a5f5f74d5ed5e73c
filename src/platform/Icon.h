// The platform's picture class for Windows icon files (.ico).
#pragma once

#include "platform/Graphics.h"

class TIcon : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TIcon, TBitmap)
  void LoadFromStream(TStream& Stream) override;
};
