#include "platform/MetafileCheck.h"

#include <algorithm>
#include <cmath>

#include "GraphicStrings.h"
#include "platform/ByteOrder.h"
#include "platform/DataBound.h"
#include "platform/Graphics.h"

namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr std::size_t PlaceableBytes = 22;
constexpr std::size_t WMFHeaderBytes = 18;
constexpr std::uint16_t META_EOF = 0x0000;
constexpr std::uint16_t META_SETWINDOWEXT = 0x020C;
constexpr std::uint32_t TwipsPerInch = 1440;

constexpr std::uint32_t EMR_HEADER = 1;
constexpr std::uint32_t EMR_EOF = 14;
constexpr std::uint32_t EMFSignature = 0x464D4520;  // " EMF"
constexpr std::size_t EMFHeaderBytes = 88;
constexpr double HundredthsOfMillimetrePerInch = 2540;
constexpr double PixelsPerInch = 96;

[[noreturn]] void Refuse(TMetafileKind Kind) {
  throw EInvalidGraphic(Format(gesInvalidImage, {MetafileFormatName(Kind)}));
}

std::int16_t GetInt16LE(const std::uint8_t* P) { return static_cast<std::int16_t>(GetUInt16LE(P)); }
std::int32_t GetInt32LE(const std::uint8_t* P) { return static_cast<std::int32_t>(GetUInt32LE(P)); }

// Units at UnitsPerInch as pixels at 96 per inch; 0 when nothing is left.
std::int64_t ToPixels(std::int64_t Units, double UnitsPerInch) {
  return std::llround(std::fabs(double(Units)) * PixelsPerInch / UnitsPerInch);
}

TSize NaturalOrRefuse(std::int64_t Width, std::int64_t Height, TMetafileKind Kind) {
  // Far beyond any pixel limit: refused here so that the size stays an int.
  constexpr std::int64_t Largest = std::int64_t(1) << 30;
  if (Width < 1 || Height < 1 || Width > Largest || Height > Largest) Refuse(Kind);
  return {static_cast<std::int32_t>(Width), static_cast<std::int32_t>(Height)};
}

// A device-independent bitmap inside a record: its header within Header,
// its pixels within Bits bytes, at most the pixel limit. libwmf walks a
// bitmap's rows by its header alone, so a header that claims more than the
// record holds has it reading, or looping, far beyond.
bool SoundBitmap(std::span<const std::uint8_t> Header, std::uint64_t Bits) {
  if (Header.size() < 12) return false;
  const std::uint32_t HeaderSize = GetUInt32LE(Header.data());
  std::int64_t Width, Height;
  std::uint16_t Planes, BitCount;
  std::uint32_t Compression = 0;
  if (HeaderSize == 12) {
    Width = GetUInt16LE(Header.data() + 4), Height = GetUInt16LE(Header.data() + 6);
    Planes = GetUInt16LE(Header.data() + 8), BitCount = GetUInt16LE(Header.data() + 10);
  } else {
    if (HeaderSize < 40 || HeaderSize > Header.size()) return false;
    Width = GetInt32LE(Header.data() + 4), Height = std::abs(std::int64_t(GetInt32LE(Header.data() + 8)));
    Planes = GetUInt16LE(Header.data() + 12), BitCount = GetUInt16LE(Header.data() + 14);
    Compression = GetUInt32LE(Header.data() + 16);
  }
  if (Planes != 1 || Width < 1 || Height < 1 || Width * Height > TBitmap::PixelLimit()) return false;
  if (BitCount != 1 && BitCount != 4 && BitCount != 8 && BitCount != 16 && BitCount != 24 && BitCount != 32)
    return false;
  const std::uint64_t RowBytes = (std::uint64_t(Width) * BitCount + 31) / 32 * 4;
  constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5;
  switch (Compression) {
    case BI_RGB:
    case BI_BITFIELDS: return CanFill(RowBytes * Height, Bits, StoredCoding);
    case BI_RLE8:
    case BI_RLE4: return CanFill(RowBytes * Height, Bits, RunCoding(255, 2));
    case BI_JPEG:
    case BI_PNG: return true;  // passed on whole, within the pixel limit
    default: return false;
  }
}

// WMF records that carry a bitmap, and where it starts in the record. A
// record no longer than that and one spare word has none.
struct TWMFBitmapRecord {
  std::uint16_t Function;
  std::size_t Offset;
};
constexpr TWMFBitmapRecord WMFBitmapRecords[] = {
    {0x0F43, 28},  // StretchDIB
    {0x0B41, 26},  // DIBStretchBlt
    {0x0940, 22},  // DIBBitBlt
    {0x0D33, 24},  // SetDIBitsToDevice
    {0x0142, 10},  // DIBCreatePatternBrush
};

bool SoundWMFRecord(std::uint16_t Function, std::span<const std::uint8_t> Record) {
  for (const TWMFBitmapRecord& B : WMFBitmapRecords)
    if (B.Function == Function && Record.size() > B.Offset + 2) {
      const auto DIB = Record.subspan(B.Offset);
      const std::uint32_t HeaderSize = DIB.size() >= 4 ? GetUInt32LE(DIB.data()) : 0;
      return HeaderSize <= DIB.size() && SoundBitmap(DIB, DIB.size() - HeaderSize);
    }
  return true;
}

// EMF records that carry bitmaps: where each one's offset and size of the
// header, offset and size of the pixels stand in the record.
struct TEMFBitmapRecord {
  std::uint32_t Type;
  std::size_t Fields[2];  // 0: none
};
constexpr TEMFBitmapRecord EMFBitmapRecords[] = {
    {76, {84, 0}},     // BitBlt
    {77, {84, 0}},     // StretchBlt
    {78, {84, 116}},   // MaskBlt: the source and the mask
    {79, {96, 128}},   // PlgBlt
    {80, {48, 0}},     // SetDIBitsToDevice
    {81, {48, 0}},     // StretchDIBits
    {93, {16, 0}},     // CreateMonoBrush
    {94, {16, 0}},     // CreateDIBPatternBrushPt
    {114, {84, 0}},    // AlphaBlend
    {116, {84, 0}},    // TransparentBlt
};

bool SoundEMFRecord(std::uint32_t Type, std::span<const std::uint8_t> Record) {
  for (const TEMFBitmapRecord& B : EMFBitmapRecords) {
    if (B.Type != Type) continue;
    for (std::size_t Field : B.Fields) {
      if (!Field) continue;
      if (Record.size() < Field + 16) return false;
      const std::uint64_t HeaderAt = GetUInt32LE(Record.data() + Field), HeaderBytes = GetUInt32LE(Record.data() + Field + 4);
      const std::uint64_t BitsAt = GetUInt32LE(Record.data() + Field + 8), BitsBytes = GetUInt32LE(Record.data() + Field + 12);
      if (HeaderBytes == 0) continue;  // a blit without a source
      if (HeaderAt > Record.size() || HeaderBytes > Record.size() - HeaderAt || BitsAt > Record.size() ||
          BitsBytes > Record.size() - BitsAt || !SoundBitmap(Record.subspan(HeaderAt, HeaderBytes), BitsBytes))
        return false;
    }
  }
  return true;
}

// A WMF: records of Size 16-bit words (at least the size and function),
// none longer than the header's largest record, up to META_EOF. Gives the
// extent of the first SetWindowExt record, for files without a placeable
// header.
TSize WalkWMF(std::span<const std::uint8_t> Data) {
  const TMetafileKind Kind = TMetafileKind::WMF;
  if (Data.size() < WMFHeaderBytes) Refuse(Kind);
  const std::uint8_t* H = Data.data();
  const std::uint16_t Type = GetUInt16LE(H), HeaderWords = GetUInt16LE(H + 2), Version = GetUInt16LE(H + 4);
  const std::uint64_t MaxRecordBytes = std::uint64_t(GetUInt32LE(H + 12)) * 2;
  if ((Type != 1 && Type != 2) || HeaderWords != WMFHeaderBytes / 2 || (Version != 0x0100 && Version != 0x0300))
    Refuse(Kind);
  // The file's size in the header is not checked: some writers count the
  // placeable header in it. A cut file ends without its end record.
  if (MaxRecordBytes > Data.size() || MaxRecordBytes < 6) Refuse(Kind);

  TSize WindowExtent;
  std::size_t Pos = WMFHeaderBytes;
  while (Data.size() - Pos >= 6) {
    const std::uint8_t* R = Data.data() + Pos;
    const std::uint64_t Bytes = std::uint64_t(GetUInt32LE(R)) * 2;
    const std::uint16_t Function = GetUInt16LE(R + 4);
    if (Bytes < 6 || Bytes > Data.size() - Pos || Bytes > MaxRecordBytes ||
        !SoundWMFRecord(Function, Data.subspan(Pos, static_cast<std::size_t>(Bytes))))
      Refuse(Kind);
    if (Function == META_EOF) return WindowExtent;
    if (Function == META_SETWINDOWEXT && Bytes >= 10 && WindowExtent == TSize{})
      WindowExtent = {std::abs(GetInt16LE(R + 8)), std::abs(GetInt16LE(R + 6))};  // y comes first
    Pos += static_cast<std::size_t>(Bytes);
  }
  Refuse(Kind);
}

TMetafileInfo CheckWMF(std::span<const std::uint8_t> Data) {
  const TMetafileKind Kind = TMetafileKind::WMF;
  if (Data.size() >= PlaceableBytes && GetUInt32LE(Data.data()) == PlaceableKey) {
    const std::uint8_t* P = Data.data();
    const std::int64_t Width = std::int64_t(GetInt16LE(P + 10)) - GetInt16LE(P + 6);
    const std::int64_t Height = std::int64_t(GetInt16LE(P + 12)) - GetInt16LE(P + 8);
    const std::uint16_t Inch = GetUInt16LE(P + 14);
    if (Inch == 0) Refuse(Kind);
    WalkWMF(Data.subspan(PlaceableBytes));
    return {Kind, NaturalOrRefuse(ToPixels(Width, Inch), ToPixels(Height, Inch), Kind)};
  }
  const TSize Extent = WalkWMF(Data);
  return {Kind, NaturalOrRefuse(ToPixels(Extent.cx, TwipsPerInch), ToPixels(Extent.cy, TwipsPerInch), Kind)};
}

bool IsEMF(std::span<const std::uint8_t> Data) {
  return Data.size() >= EMFHeaderBytes && GetUInt32LE(Data.data()) == EMR_HEADER &&
         GetUInt32LE(Data.data() + 40) == EMFSignature;
}

// An EMF: records of a size that is a multiple of 4 and at least 8, inside
// the bytes the header counts, up to EMR_EOF.
TMetafileInfo CheckEMF(std::span<const std::uint8_t> Data) {
  const TMetafileKind Kind = TMetafileKind::EMF;
  const std::uint8_t* H = Data.data();
  const std::uint32_t HeaderSize = GetUInt32LE(H + 4), FileBytes = GetUInt32LE(H + 48);
  if (FileBytes > Data.size() || HeaderSize < EMFHeaderBytes || HeaderSize % 4 || HeaderSize > FileBytes) Refuse(Kind);
  const std::uint64_t DescriptionChars = GetUInt32LE(H + 60), DescriptionOffset = GetUInt32LE(H + 64);
  if (DescriptionChars && (DescriptionOffset > FileBytes || DescriptionChars * 2 > FileBytes - DescriptionOffset))
    Refuse(Kind);

  std::size_t Pos = HeaderSize;
  bool Ended = false;
  while (!Ended && FileBytes - Pos >= 8) {
    const std::uint8_t* R = H + Pos;
    const std::uint32_t Type = GetUInt32LE(R), Bytes = GetUInt32LE(R + 4);
    if (Bytes < 8 || Bytes % 4 || Bytes > FileBytes - Pos || Type == EMR_HEADER ||
        !SoundEMFRecord(Type, Data.subspan(Pos, Bytes)))
      Refuse(Kind);
    Ended = Type == EMR_EOF;
    Pos += Bytes;
  }
  if (!Ended) Refuse(Kind);

  const std::int64_t FrameWidth = std::int64_t(GetInt32LE(H + 32)) - GetInt32LE(H + 24);
  const std::int64_t FrameHeight = std::int64_t(GetInt32LE(H + 36)) - GetInt32LE(H + 28);
  return {Kind, NaturalOrRefuse(ToPixels(FrameWidth, HundredthsOfMillimetrePerInch),
                                ToPixels(FrameHeight, HundredthsOfMillimetrePerInch), Kind)};
}

}  // namespace

const char* MetafileFormatName(TMetafileKind Kind) { return Kind == TMetafileKind::EMF ? "EMF" : "WMF"; }

TMetafileInfo CheckMetafile(std::span<const std::uint8_t> Data) {
  return IsEMF(Data) ? CheckEMF(Data) : CheckWMF(Data);
}

TSize MetafileDrawnSize(TSize Natural, TSize Preferred) {
  double Scale = 1;
  if (Preferred.cx > 0 || Preferred.cy > 0) {
    Scale = HUGE_VAL;
    if (Preferred.cx > 0) Scale = double(Preferred.cx) / Natural.cx;
    if (Preferred.cy > 0) Scale = std::min(Scale, double(Preferred.cy) / Natural.cy);
  }
  Scale = std::min({Scale, double(MaxMetafileSide) / Natural.cx, double(MaxMetafileSide) / Natural.cy});
  auto Side = [Scale](std::int32_t N) {
    return static_cast<std::int32_t>(std::clamp<double>(std::floor(N * Scale + 0.5), 1, MaxMetafileSide));
  };
  return {Side(Natural.cx), Side(Natural.cy)};
}
