// The platform's picture class for Windows metafiles (.wmf, .emf).
#pragma once

#include "platform/Graphics.h"

// A metafile drawn into a 32-bit bitmap with alpha, at its natural size (96
// pixels per inch) or at the largest size of the same aspect that fits the
// preferred size. The file is checked before the rendering libraries see
// it, and they draw in a child process with a time and memory limit, so
// that a hostile file costs one picture, never the program.
class TMetafile : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TMetafile, TBitmap)
public:
  // Files larger than this are refused before they are read.
  static constexpr std::int64_t MaxFileBytes = std::int64_t(256) << 20;
  // How long the drawing of one picture may take: the largest drawings
  // known take well under a second at full-screen size.
  static constexpr int RenderSeconds = 5;

  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;

  // The size of the last file loaded at 96 pixels per inch, whatever size
  // it was drawn at.
  TSize NaturalSize() const { return FNaturalSize; }

private:
  TSize FNaturalSize;
};
