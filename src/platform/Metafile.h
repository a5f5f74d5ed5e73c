// The platform's picture class for Windows metafiles (.wmf, .emf).
#pragma once

#include "platform/Graphics.h"

class TMetafile : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TMetafile, TBitmap)
public:
  // Metafiles are not rendered yet: every load is refused.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
};
