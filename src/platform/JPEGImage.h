// The platform's picture class for JPEG files, decoded by libjpeg.
#pragma once

#include "platform/Graphics.h"

class TJPEGImage : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TJPEGImage, TBitmap)
public:
  // Grey pictures become pf8bit with a grey palette, colour ones pf24bit.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
};
