// What a metafile must be before the rendering libraries see it, and the
// size it is drawn at. The libraries are old C code: every record has to
// lie inside the file and within the sizes its header declares, so that
// they never read beyond the data they are given.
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
};

// The name a metafile's messages use: "WMF" or "EMF".
const char* MetafileFormatName(TMetafileKind Kind);

// The kind and natural size of Data, a whole WMF (placeable or plain) or EMF
// file; anything else, a record that leaves the file or breaks the header's
// bounds, or a file without its end record raises EInvalidGraphic.
TMetafileInfo CheckMetafile(std::span<const std::uint8_t> Data);

// The size Natural is drawn at to fit Preferred: the natural size when
// Preferred is 0 x 0, otherwise the largest size of the same aspect inside
// it (a 0 side leaves that side free). Never beyond MaxMetafileSide a side
// (the rasteriser's limit), never below 1.
inline constexpr std::int32_t MaxMetafileSide = 32767;
TSize MetafileDrawnSize(TSize Natural, TSize Preferred);
