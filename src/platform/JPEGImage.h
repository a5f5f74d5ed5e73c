// The platform's picture class for JPEG files, decoded by libjpeg.
#pragma once

#include "platform/Graphics.h"

class TJPEGImage : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TJPEGImage, TBitmap)
public:
  // Whether the stream holds a start-of-image marker followed by another
  // marker at its position, which is unchanged afterwards. The picture
  // loader asks it when a file's extension names a format that refuses the
  // file.
  static bool CanLoad(TStream& Stream);
  // Grey pictures become pf8bit with a grey palette, colour ones pf24bit.
  // With a preferred size, the picture is decoded at the smallest of n/8 of
  // its size (n = 1 .. 8) that still covers it in both directions: libjpeg
  // scales within its transform, for a fraction of the time and memory, and
  // a reduction from there loses nothing. Progress is reported (running)
  // before every row.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
};
