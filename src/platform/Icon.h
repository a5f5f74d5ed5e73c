// The platform's picture class for Windows icon files (.ico).
#pragma once

#include "platform/Graphics.h"

class TIcon : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TIcon, TBitmap)
public:
  // Shows the largest image of the file, the deepest of those of that size.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
};
