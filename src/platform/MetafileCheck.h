// What a metafile must be before the rendering libraries see it, and the
// size it is drawn at. The libraries are old C code: every record has to
// lie inside the file and within the sizes its header declares, so that
// they never read beyond the data they are given; and what would cost them
// far more than the file is worth (states saved a million times, clips
// nested without end, millions of points, a plane far beyond the picture,
// a small bitmap header hiding a huge embedded picture) is refused before
// they start.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Types.h"

enum class TMetafileKind { WMF, EMF };

struct TMetafileInfo {
  TMetafileKind Kind = TMetafileKind::WMF;
  // At 96 pixels per inch: the placeable header's box in its units per
  // inch, a plain WMF's window extent in twips, an EMF's frame in 0.01 mm.
  TSize NaturalSize;
  // The pixels of every bitmap inside the records, as decoded (at most
  // MaxBitmapPixels): the libraries hold them while drawing.
  std::uint64_t BitmapPixels = 0;
};

// Where the count of bitmap pixels stops: far beyond any memory.
inline constexpr std::uint64_t MaxBitmapPixels = std::uint64_t(1) << 40;

// Saved device contexts on top of each other (SaveDC without RestoreDC):
// real files nest a handful; each costs the libraries a copy of the whole
// state.
inline constexpr std::uint32_t MaxSavedStates = 1024;
// Clip records combined with the clip already in force (IntersectClipRect,
// ExcludeClipRect, ...), until a clip is replaced or a state restored.
inline constexpr std::uint32_t MaxClipNesting = 1024;
// Points of every line, polygon and curve of a file: half a million take
// the libraries over a second to draw, a million their whole time.
inline constexpr std::uint64_t MaxPoints = std::uint64_t(1) << 20;
// How far drawing may reach beyond the frame (the header's box or bounds,
// every window and viewport), in sizes of the frame: no picture shows it,
// but a dotted line across it costs a dash per few units.
inline constexpr std::int64_t FrameMargin = 16;

// The name a metafile's messages use: "WMF" or "EMF".
const char* MetafileFormatName(TMetafileKind Kind);

// The kind, natural size and bitmap pixels of Data, a whole WMF (placeable
// or plain) or EMF file. Anything else, a record that leaves the file or
// breaks the header's bounds, a file without its end record, or one beyond
// the bounds above raises EInvalidGraphic; so does a bitmap beyond the
// pixel limit.
TMetafileInfo CheckMetafile(std::span<const std::uint8_t> Data);

// The size Natural is drawn at to fit Preferred: the natural size when
// Preferred is 0 x 0, otherwise the largest size of the same aspect inside
// it (a 0 side leaves that side free). Never beyond MaxMetafileSide a side
// (the rasteriser's limit) nor PixelLimit pixels (scaled down, keeping the
// aspect), never below 1.
inline constexpr std::int32_t MaxMetafileSide = 32767;
TSize MetafileDrawnSize(TSize Natural, TSize Preferred, std::int64_t PixelLimit);
