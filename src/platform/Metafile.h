// The platform's picture class for Windows metafiles (.wmf, .emf).
#pragma once

#include "platform/Graphics.h"

class TMetafile : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TMetafile, TBitmap)
  void LoadFromStream(TStream& Stream) override;
};
