// Windows bitmap files (.bmp, .rle, .dib): the 14-byte file header and a
// device-independent bitmap (DIB.cpp lists the variants read). A .dib may
// also be a bare DIB, as the clipboard keeps it: info header, colour table
// and pixels with no file header. The file header's pixel offset wins over
// the colour count of the info header, so a shorter colour table is read as
// such. Written: the bitmap's own format, bottom-up, uncompressed.
#include <limits>

#include "GraphicStrings.h"
#include "platform/ByteOrder.h"
#include "platform/DIB.h"
#include "platform/LoadGuard.h"

namespace {

constexpr const char* FormatName = "BMP";
constexpr std::uint32_t FileHeaderSize = 14;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t V4HeaderSize = 108;
constexpr std::uint32_t LCS_sRGB = 0x73524742;

// What a bitmap of a given format is written as.
struct TStoredFormat {
  std::uint16_t BitCount;
  std::uint32_t Compression;
  std::uint32_t HeaderSize;
  std::array<std::uint32_t, 4> Masks;
};

TStoredFormat StoredFormat(const TBitmap& Bitmap) {
  switch (Bitmap.PixelFormat()) {
    case pf1bit: return {1, BI_RGB, InfoHeaderSize, {}};
    case pf4bit: return {4, BI_RGB, InfoHeaderSize, {}};
    case pf8bit: return {8, BI_RGB, InfoHeaderSize, {}};
    case pf15bit: return {16, BI_RGB, InfoHeaderSize, {}};
    case pf16bit: return {16, BI_BITFIELDS, InfoHeaderSize, {0xF800, 0x07E0, 0x001F, 0}};
    case pf24bit: return {24, BI_RGB, InfoHeaderSize, {}};
    default:
      if (Bitmap.AlphaFormat() == afDefined)
        return {32, BI_BITFIELDS, V4HeaderSize, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}};
      return {32, BI_RGB, InfoHeaderSize, {}};
  }
}

std::uint32_t Clamp32(std::uint64_t Value) {
  return Value > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(Value);
}

}  // namespace

void TBitmap::LoadFromStream(TStream& Stream) {
  LoadGuarded(*this, FormatName, [&] {
    std::int64_t Start = Stream.Position();
    std::uint8_t FileHeader[FileHeaderSize];
    Stream.ReadBuffer(FileHeader, 2);
    std::int64_t PixelOffset = -1;
    if (FileHeader[0] == 'B' && FileHeader[1] == 'M') {
      Stream.ReadBuffer(FileHeader + 2, FileHeaderSize - 2);
      PixelOffset = Start + GetUInt32LE(FileHeader + 10);
    } else {
      Stream.SetPosition(Start);
    }
    TDIBHeader Header = ReadDIBHeader(Stream, FormatName);
    std::int64_t TableStart = Stream.Position();
    std::int64_t Colors = Header.StoredColors();
    if (PixelOffset >= TableStart)
      Colors = std::min(Colors, (PixelOffset - TableStart) / Header.ColorEntryBytes);
    else
      PixelOffset = TableStart + Colors * Header.ColorEntryBytes;
    HPALETTE Palette = ReadDIBColorTable(Stream, Header, std::min(Colors, Header.UsableColors()));
    Stream.SetPosition(PixelOffset);
    ReadDIBPixels(Stream, Header, Palette, *this, FormatName);
  });
}

void TBitmap::SaveToStream(TStream& Stream) {
  if (Empty()) throw EInvalidGraphic(Format(gesInvalidImage, {FormatName}));
  TStoredFormat Stored = StoredFormat(*this);
  const std::vector<TPaletteEntry>& Table = ColorTable();
  bool MasksAfterHeader = Stored.Compression == BI_BITFIELDS && Stored.HeaderSize == InfoHeaderSize;
  std::uint64_t PixelOffset = FileHeaderSize + Stored.HeaderSize + (MasksAfterHeader ? 12 : 0) + 4 * Table.size();
  std::uint64_t ImageSize = std::uint64_t(RowBytes()) * std::uint64_t(Height());

  std::vector<std::uint8_t> Head;
  Head.insert(Head.end(), {'B', 'M'});
  PutUInt32LE(Head, Clamp32(PixelOffset + ImageSize));
  PutUInt32LE(Head, 0);
  PutUInt32LE(Head, static_cast<std::uint32_t>(PixelOffset));
  PutUInt32LE(Head, Stored.HeaderSize);
  PutUInt32LE(Head, static_cast<std::uint32_t>(Width()));
  PutUInt32LE(Head, static_cast<std::uint32_t>(Height()));
  PutUInt16LE(Head, 1);
  PutUInt16LE(Head, Stored.BitCount);
  PutUInt32LE(Head, Stored.Compression);
  PutUInt32LE(Head, Clamp32(ImageSize));
  PutUInt32LE(Head, 2835);  // 72 dots per inch, in dots per metre
  PutUInt32LE(Head, 2835);
  PutUInt32LE(Head, static_cast<std::uint32_t>(Table.size()));
  PutUInt32LE(Head, 0);
  if (Stored.Compression == BI_BITFIELDS) {
    for (int C = 0; C < (MasksAfterHeader ? 3 : 4); ++C) PutUInt32LE(Head, Stored.Masks[C]);
  }
  if (Stored.HeaderSize == V4HeaderSize) {
    PutUInt32LE(Head, LCS_sRGB);
    Head.resize(FileHeaderSize + V4HeaderSize, 0);  // end points and gamma, unused for sRGB
  }
  for (const TPaletteEntry& E : Table) Head.insert(Head.end(), {E.peBlue, E.peGreen, E.peRed, 0});
  Stream.WriteBuffer(Head.data(), static_cast<std::int64_t>(Head.size()));
  for (int Y = Height() - 1; Y >= 0; --Y) Stream.WriteBuffer(ScanLine(Y), static_cast<std::int64_t>(RowBytes()));
}
