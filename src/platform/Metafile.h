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
  // The processor time the drawing of one picture may take: the largest
  // drawings known take a tenth of a second at full-screen size. Processor
  // time, not wall time, so that a busy machine does not refuse them.
  static constexpr int RenderProcessorSeconds = 2;
  // The wall time after which a child is given up all the same: one that
  // waits on a lock another thread held at the fork never runs out of
  // processor time.
  static constexpr int RenderWallSeconds = 20;
  // The private memory the child may take on top of what the process held
  // at the fork: the libraries' own (fonts, threads), then for each byte of
  // the picture (cairo's intermediate surfaces), of the file (its copies,
  // the SVG made of it, the parsed drawing) and for each pixel of the
  // bitmaps inside it (made PNG in the SVG, decoded again to draw).
  static constexpr std::uint64_t ChildBaseBytes = std::uint64_t(64) << 20;
  static constexpr std::uint64_t ChildBytesPerPictureByte = 2;
  static constexpr std::uint64_t ChildBytesPerFileByte = 16;
  static constexpr std::uint64_t ChildBytesPerBitmapPixel = 16;

  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;

  // The size of the last file loaded at 96 pixels per inch, whatever size
  // it was drawn at.
  TSize NaturalSize() const { return FNaturalSize; }

private:
  TSize FNaturalSize;
};
