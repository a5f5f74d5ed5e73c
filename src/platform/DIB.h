// Device-independent bitmaps as .bmp files, clipboard .dib data and icon
// entries store them: an info header, the colour table, the pixel rows.
// Shared by TBitmap and TIcon.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Graphics.h"

enum TDIBCompression : std::uint32_t {
  BI_RGB = 0,
  BI_RLE8 = 1,
  BI_RLE4 = 2,
  BI_BITFIELDS = 3,
  BI_JPEG = 4,
  BI_PNG = 5,
  BI_ALPHABITFIELDS = 6
};

struct TDIBHeader {
  std::uint32_t HeaderSize = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;  // rows, always positive
  bool TopDown = false;     // the first stored row is the top one
  std::uint16_t BitCount = 0;
  std::uint32_t Compression = BI_RGB;
  std::uint32_t ImageSize = 0;
  std::uint32_t ColorsUsed = 0;
  // Red, green, blue, alpha: the file's masks for BI_BITFIELDS and
  // BI_ALPHABITFIELDS, the implied ones for 16 and 32 bits otherwise.
  std::array<std::uint32_t, 4> Masks{};
  int ColorEntryBytes = 4;  // 3 in core headers

  // Entries stored in the colour table and, of those, the ones pixel values
  // can reach.
  std::int64_t StoredColors() const;
  std::int64_t UsableColors() const;
  // Bytes of one uncompressed row, padded to 4 bytes.
  std::int64_t RowBytes() const;
};

// Reads and checks the info header at the stream's position, with the masks
// stored after a 40-byte header, and leaves the stream at the colour table.
// FormatName goes into the messages.
TDIBHeader ReadDIBHeader(TStream& Stream, const char* FormatName);

// Reads Count entries of the colour table at the stream's position.
HPALETTE ReadDIBColorTable(TStream& Stream, const TDIBHeader& Header, std::int64_t Count);

// Gives Target the pixel format and size the header describes and Palette,
// and reads the pixel rows at the stream's position: BI_RGB and the bit-field
// forms must be complete; run-length data may stop early, rows never reached
// keep colour 0.
void ReadDIBPixels(TStream& Stream, const TDIBHeader& Header, const HPALETTE& Palette, TBitmap& Target,
                   const char* FormatName);

// BI_RLE8 (FourBits false, Target pf8bit) or BI_RLE4 (Target pf4bit) data
// into Target's rows, the first stored row at the bottom unless TopDown.
// Stops at the end of the data or of the bitmap; runs and deltas that leave
// a row or the bitmap are clipped.
void DecodeDIBRLE(const std::uint8_t* Source, std::size_t Count, TBitmap& Target, bool FourBits, bool TopDown);
