// The platform's picture class for JPEG files, decoded by libjpeg.
#pragma once

#include "platform/Graphics.h"

class TJPEGImage : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TJPEGImage, TBitmap)
  void LoadFromStream(TStream& Stream) override;
};
