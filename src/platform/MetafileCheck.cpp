#include "platform/MetafileCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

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

// The size a PNG or JPEG stream inside a bitmap record declares for
// itself (its IHDR, its frame header), which the libraries decode whatever
// the bitmap header around it says; 0 x 0 when it has none.
TSize EmbeddedPictureSize(bool PNG, std::span<const std::uint8_t> Bits) {
  const std::uint8_t* P = Bits.data();
  if (PNG) {
    constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (Bits.size() < 24 || !std::equal(Signature, Signature + 8, P) || GetUInt32BE(P + 12) != 0x49484452) return {};
    const std::uint32_t Width = GetUInt32BE(P + 16), Height = GetUInt32BE(P + 20);
    if (Width > 0x7FFFFFFF || Height > 0x7FFFFFFF) return {};
    return {static_cast<std::int32_t>(Width), static_cast<std::int32_t>(Height)};
  }
  if (Bits.size() < 4 || P[0] != 0xFF || P[1] != 0xD8) return {};
  // Markers up to the first frame header; standalone markers have no length.
  for (std::size_t Pos = 2; Pos + 4 <= Bits.size();) {
    if (P[Pos] != 0xFF) return {};
    const std::uint8_t Marker = P[Pos + 1];
    if (Marker == 0xFF) {  // fill byte
      ++Pos;
      continue;
    }
    if (Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD7)) {
      Pos += 2;
      continue;
    }
    const bool Frame = Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC;
    if (Frame && Pos + 9 <= Bits.size()) return {GetUInt16BE(P + Pos + 7), GetUInt16BE(P + Pos + 5)};
    if (Frame || Marker == 0xDA || Marker == 0xD9) return {};
    Pos += 2 + std::size_t(GetUInt16BE(P + Pos + 2));
  }
  return {};
}

// The pixels of a device-independent bitmap inside a record, 0 when it is
// unsound: its header and colour table within Header, its pixels within
// Bits (when not given, what follows the colour table in Header, as in WMF
// records), at most the pixel limit (an embedded PNG or JPEG by its own
// size too). libwmf walks a bitmap's colours and rows by its header alone,
// so a header that claims more than the record holds has it reading, or
// looping, far beyond.
std::uint64_t DIBPixels(std::span<const std::uint8_t> Header,
                        std::optional<std::span<const std::uint8_t>> Bits = std::nullopt) {
  if (Header.size() < 12) return 0;
  const std::uint32_t HeaderSize = GetUInt32LE(Header.data());
  std::int64_t Width, Height;
  std::uint16_t Planes, BitCount;
  std::uint32_t Compression = 0, ColoursUsed = 0;
  if (HeaderSize == 12) {
    Width = GetUInt16LE(Header.data() + 4), Height = GetUInt16LE(Header.data() + 6);
    Planes = GetUInt16LE(Header.data() + 8), BitCount = GetUInt16LE(Header.data() + 10);
  } else {
    if (HeaderSize < 40 || HeaderSize > Header.size()) return 0;
    Width = GetInt32LE(Header.data() + 4), Height = std::abs(std::int64_t(GetInt32LE(Header.data() + 8)));
    Planes = GetUInt16LE(Header.data() + 12), BitCount = GetUInt16LE(Header.data() + 14);
    Compression = GetUInt32LE(Header.data() + 16), ColoursUsed = GetUInt32LE(Header.data() + 32);
  }
  if (Planes != 1 || Width < 1 || Height < 1 || Width * Height > TBitmap::PixelLimit()) return 0;
  if (BitCount != 1 && BitCount != 4 && BitCount != 8 && BitCount != 16 && BitCount != 24 && BitCount != 32)
    return 0;
  constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5;
  // The colour table: the colours used, or all of them up to 8 bits; after
  // a 40-byte header, BI_BITFIELDS's three masks first.
  const std::uint64_t Colours = ColoursUsed ? ColoursUsed : BitCount <= 8 ? std::uint64_t(1) << BitCount : 0;
  const std::uint64_t TableBytes =
      Colours * (HeaderSize == 12 ? 3 : 4) + (HeaderSize == 40 && Compression == BI_BITFIELDS ? 12 : 0);
  if (TableBytes > Header.size() - HeaderSize) return 0;
  if (!Bits) Bits = Header.subspan(HeaderSize + static_cast<std::size_t>(TableBytes));
  const std::uint64_t Pixels = std::uint64_t(Width * Height);
  const std::uint64_t RowBytes = (std::uint64_t(Width) * BitCount + 31) / 32 * 4;
  switch (Compression) {
    case BI_RGB:
    case BI_BITFIELDS: return CanFill(RowBytes * Height, Bits->size(), StoredCoding) ? Pixels : 0;
    case BI_RLE8:
    case BI_RLE4: return CanFill(RowBytes * Height, Bits->size(), RunCoding(255, 2)) ? Pixels : 0;
    case BI_JPEG:
    case BI_PNG: {
      const TSize Own = EmbeddedPictureSize(Compression == BI_PNG, *Bits);
      const std::int64_t OwnPixels = std::int64_t(Own.cx) * Own.cy;
      if (OwnPixels < 1 || OwnPixels > TBitmap::PixelLimit()) return 0;
      return std::max<std::uint64_t>(Pixels, std::uint64_t(OwnPixels));
    }
    default: return 0;
  }
}

// A rectangle that grows to hold what is added to it.
struct TBox {
  std::int64_t Left = std::numeric_limits<std::int64_t>::max(), Top = Left;
  std::int64_t Right = std::numeric_limits<std::int64_t>::min(), Bottom = Right;

  bool Empty() const { return Left > Right; }
  void Add(std::int64_t X, std::int64_t Y) {
    Left = std::min(Left, X), Right = std::max(Right, X);
    Top = std::min(Top, Y), Bottom = std::max(Bottom, Y);
  }
  void AddCorners(std::int64_t X0, std::int64_t Y0, std::int64_t X1, std::int64_t Y1) { Add(X0, Y0), Add(X1, Y1); }
};

// What playing the records piles up in the libraries, counted as the walk
// goes; each step answers false once it passes a bound.
class TPlayCost {
public:
  bool Save() {
    if (FSavedClips.size() >= MaxSavedStates) return false;
    FSavedClips.push_back(FClips);
    return true;
  }
  // Which < 0: that many states back; Which > 0: the Which-th state saved
  // (WMF only); states never saved are passed over, as the libraries do.
  void Restore(std::int64_t Which) {
    const std::size_t Depth = FSavedClips.size();
    const std::size_t To = Which < 0 ? Depth - std::min<std::size_t>(Depth, std::size_t(-Which))
                                     : (Which > 0 && std::size_t(Which) <= Depth ? std::size_t(Which) - 1 : Depth);
    if (To == Depth) return;
    FClips = FSavedClips[To];
    FSavedClips.resize(To);
  }
  bool CombineClip() { return ++FClips <= MaxClipNesting; }
  void ReplaceClip(bool WithRegion) { FClips = WithRegion ? 1 : 0; }
  bool AddPoints(std::uint64_t Count) { return (FPoints += Count) <= MaxPoints; }

  // The header's box or bounds, a window or a viewport.
  void AddFrame(std::int64_t X0, std::int64_t Y0, std::int64_t X1, std::int64_t Y1) { FFrame.AddCorners(X0, Y0, X1, Y1); }
  void AddDrawn(std::int64_t X, std::int64_t Y) { FDrawn.Add(X, Y); }
  // Whether what is drawn stays within FrameMargin sizes of the frame.
  bool DrawnNearFrame() const {
    if (FDrawn.Empty() || FFrame.Empty()) return true;
    const std::int64_t Margin =
        FrameMargin * std::max<std::int64_t>({FFrame.Right - FFrame.Left, FFrame.Bottom - FFrame.Top, 1});
    return FDrawn.Left >= FFrame.Left - Margin && FDrawn.Right <= FFrame.Right + Margin &&
           FDrawn.Top >= FFrame.Top - Margin && FDrawn.Bottom <= FFrame.Bottom + Margin;
  }

  void AddBitmap(std::uint64_t Pixels) { FBitmapPixels = std::min(FBitmapPixels + Pixels, MaxBitmapPixels); }
  std::uint64_t BitmapPixels() const { return FBitmapPixels; }

private:
  std::vector<std::uint32_t> FSavedClips;  // the clip nesting of each saved state
  std::uint32_t FClips = 0;
  std::uint64_t FPoints = 0;
  std::uint64_t FBitmapPixels = 0;
  TBox FFrame, FDrawn;
};

// Adds Pairs coordinate pairs of Record, from byte First on, to what is
// drawn: each coordinate Half bytes wide (2 in WMF and 16-bit EMF records,
// else 4), x first unless YFirst. False when the record cannot hold them.
bool AddPairs(std::span<const std::uint8_t> Record, std::size_t First, std::uint64_t Pairs, std::size_t Half,
              bool YFirst, TPlayCost& Cost) {
  if (First > Record.size() || Pairs > (Record.size() - First) / (2 * Half)) return false;
  auto Coordinate = [Half](const std::uint8_t* P) -> std::int64_t { return Half == 2 ? GetInt16LE(P) : GetInt32LE(P); };
  for (const std::uint8_t* P = Record.data() + First; Pairs > 0; --Pairs, P += 2 * Half) {
    const std::int64_t A = Coordinate(P), B = Coordinate(P + Half);
    YFirst ? Cost.AddDrawn(B, A) : Cost.AddDrawn(A, B);
  }
  return true;
}

// Records whose parameters hold Pairs coordinate pairs from byte First on.
struct TCoordinateRecord {
  std::uint32_t Type;
  std::size_t First, Pairs;
};

// --- WMF ---------------------------------------------------------------------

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

// Parameters are stored last to first: y comes before x.
constexpr TCoordinateRecord WMFCoordinateRecords[] = {
    {0x0214, 6, 1},   // MoveTo
    {0x0213, 6, 1},   // LineTo
    {0x041B, 6, 2},   // Rectangle
    {0x0418, 6, 2},   // Ellipse
    {0x061C, 10, 2},  // RoundRect, after the corners' size
    // Arc, Pie, Chord: the box, after the end and start points, which only
    // give directions and may lie anywhere on their rays.
    {0x0817, 14, 2},
    {0x081A, 14, 2},
    {0x0830, 14, 2},
};

constexpr std::uint16_t META_SETWINDOWORG = 0x020B;

// The window of a WMF: each place it takes joins the frame.
struct TWMFWindow {
  std::int64_t X = 0, Y = 0, Width = 0, Height = 0;
};

bool PlayWMFRecord(std::uint16_t Function, std::span<const std::uint8_t> Record, TWMFWindow& Window,
                   TPlayCost& Cost) {
  const std::uint8_t* R = Record.data();
  const std::size_t Bytes = Record.size();
  for (const TWMFBitmapRecord& B : WMFBitmapRecords)
    if (B.Function == Function && Bytes > B.Offset + 2) {
      const std::uint64_t Pixels = DIBPixels(Record.subspan(B.Offset));
      Cost.AddBitmap(Pixels);
      return Pixels > 0;
    }
  for (const TCoordinateRecord& C : WMFCoordinateRecords)
    if (C.Type == Function) return AddPairs(Record, C.First, C.Pairs, 2, true, Cost);
  switch (Function) {
    case 0x001E: return Cost.Save();  // SaveDC
    case 0x0127:                      // RestoreDC
      if (Bytes < 8) return false;
      Cost.Restore(GetInt16LE(R + 6));
      return true;
    case 0x0415:  // ExcludeClipRect
    case 0x0416:  // IntersectClipRect
      return Cost.CombineClip();
    case 0x012C: Cost.ReplaceClip(true); return true;  // SelectClipRegion
    case META_SETWINDOWORG:
    case META_SETWINDOWEXT: {
      if (Bytes < 10) return false;
      const bool Extent = Function == META_SETWINDOWEXT;
      (Extent ? Window.Height : Window.Y) = GetInt16LE(R + 6);
      (Extent ? Window.Width : Window.X) = GetInt16LE(R + 8);
      Cost.AddFrame(Window.X, Window.Y, Window.X + Window.Width, Window.Y + Window.Height);
      return true;
    }
    case 0x0324:    // Polygon
    case 0x0325: {  // Polyline
      if (Bytes < 8) return false;
      const std::uint16_t Count = GetUInt16LE(R + 6);
      return Cost.AddPoints(Count) && AddPairs(Record, 8, Count, 2, false, Cost);
    }
    case 0x0538: {  // PolyPolygon: the polygons' counts, then every point
      if (Bytes < 8) return false;
      const std::uint64_t Polygons = GetUInt16LE(R + 6);
      if (Polygons > (Bytes - 8) / 2) return false;
      std::uint64_t Count = 0;
      for (std::uint64_t I = 0; I < Polygons; ++I) Count += GetUInt16LE(R + 8 + 2 * I);
      return Cost.AddPoints(Count) && AddPairs(Record, 8 + 2 * Polygons, Count, 2, false, Cost);
    }
    default: return true;
  }
}

// A WMF: records of Size 16-bit words (at least the size and function),
// none longer than the header's largest record, up to META_EOF. Gives the
// extent of the first SetWindowExt record, for files without a placeable
// header.
TSize WalkWMF(std::span<const std::uint8_t> Data, TPlayCost& Cost) {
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
  TWMFWindow Window;
  std::size_t Pos = WMFHeaderBytes;
  while (Data.size() - Pos >= 6) {
    const std::uint8_t* R = Data.data() + Pos;
    const std::uint64_t Bytes = std::uint64_t(GetUInt32LE(R)) * 2;
    const std::uint16_t Function = GetUInt16LE(R + 4);
    if (Bytes < 6 || Bytes > Data.size() - Pos || Bytes > MaxRecordBytes ||
        !PlayWMFRecord(Function, Data.subspan(Pos, static_cast<std::size_t>(Bytes)), Window, Cost))
      Refuse(Kind);
    if (Function == META_EOF) {
      if (!Cost.DrawnNearFrame()) Refuse(Kind);
      return WindowExtent;
    }
    if (Function == META_SETWINDOWEXT && WindowExtent == TSize{})
      WindowExtent = {std::abs(GetInt16LE(R + 8)), std::abs(GetInt16LE(R + 6))};  // y comes first
    Pos += static_cast<std::size_t>(Bytes);
  }
  Refuse(Kind);
}

TMetafileInfo CheckWMF(std::span<const std::uint8_t> Data) {
  const TMetafileKind Kind = TMetafileKind::WMF;
  TPlayCost Cost;
  if (Data.size() >= PlaceableBytes && GetUInt32LE(Data.data()) == PlaceableKey) {
    const std::uint8_t* P = Data.data();
    const std::int16_t Left = GetInt16LE(P + 6), Top = GetInt16LE(P + 8), Right = GetInt16LE(P + 10),
                       Bottom = GetInt16LE(P + 12);
    const std::uint16_t Inch = GetUInt16LE(P + 14);
    if (Inch == 0) Refuse(Kind);
    Cost.AddFrame(Left, Top, Right, Bottom);
    WalkWMF(Data.subspan(PlaceableBytes), Cost);
    return {Kind,
            NaturalOrRefuse(ToPixels(std::int64_t(Right) - Left, Inch), ToPixels(std::int64_t(Bottom) - Top, Inch), Kind),
            Cost.BitmapPixels()};
  }
  const TSize Extent = WalkWMF(Data, Cost);
  return {Kind, NaturalOrRefuse(ToPixels(Extent.cx, TwipsPerInch), ToPixels(Extent.cy, TwipsPerInch), Kind),
          Cost.BitmapPixels()};
}

// --- EMF ---------------------------------------------------------------------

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

bool SoundEMFBitmaps(const TEMFBitmapRecord& B, std::span<const std::uint8_t> Record, TPlayCost& Cost) {
  for (std::size_t Field : B.Fields) {
    if (!Field) continue;
    if (Record.size() < Field + 16) return false;
    const std::uint64_t HeaderAt = GetUInt32LE(Record.data() + Field), HeaderBytes = GetUInt32LE(Record.data() + Field + 4);
    const std::uint64_t BitsAt = GetUInt32LE(Record.data() + Field + 8), BitsBytes = GetUInt32LE(Record.data() + Field + 12);
    if (HeaderBytes == 0) continue;  // a blit without a source
    if (HeaderAt > Record.size() || HeaderBytes > Record.size() - HeaderAt || BitsAt > Record.size() ||
        BitsBytes > Record.size() - BitsAt)
      return false;
    const std::uint64_t Pixels = DIBPixels(Record.subspan(HeaderAt, HeaderBytes), Record.subspan(BitsAt, BitsBytes));
    if (Pixels == 0) return false;
    Cost.AddBitmap(Pixels);
  }
  return true;
}

constexpr TCoordinateRecord EMFCoordinateRecords[] = {
    {27, 8, 1},  // MoveToEx
    {54, 8, 1},  // LineTo
    {42, 8, 2},  // Ellipse
    {43, 8, 2},  // Rectangle
    {44, 8, 2},  // RoundRect, before the corners' size
    {45, 8, 2},  // Arc: the box, before the start and end
    {46, 8, 2},  // Chord
    {47, 8, 2},  // Pie
    {55, 8, 2},  // ArcTo
};

// EMF records of points: after the bounds, the count (and before it the
// number of polygons, whose counts come first), each point 16 or 32 bits a
// coordinate, PolyDraw's a byte more.
struct TEMFPointRecord {
  std::uint32_t Type;
  std::size_t Half;
  bool Polygons;
  std::size_t ExtraBytes;
};
constexpr TEMFPointRecord EMFPointRecords[] = {
    {2, 4, false, 0},   {3, 4, false, 0},  {4, 4, false, 0},  {5, 4, false, 0},  {6, 4, false, 0},
    {85, 2, false, 0},  {86, 2, false, 0}, {87, 2, false, 0}, {88, 2, false, 0}, {89, 2, false, 0},
    {7, 4, true, 0},    {8, 4, true, 0},   {90, 2, true, 0},  {91, 2, true, 0},
    {56, 4, false, 1},  {92, 2, false, 1},  // PolyDraw, PolyDraw16
};

bool PlayEMFPoints(const TEMFPointRecord& P, std::span<const std::uint8_t> Record, TPlayCost& Cost) {
  const std::uint8_t* R = Record.data();
  std::size_t At = P.Polygons ? 32 : 28;
  if (Record.size() < At) return false;
  const std::uint64_t Count = GetUInt32LE(R + At - 4);
  if (P.Polygons) {
    const std::uint64_t Polygons = GetUInt32LE(R + 24);
    if (Polygons > (Record.size() - At) / 4) return false;
    std::uint64_t Sum = 0;
    for (std::uint64_t I = 0; I < Polygons; ++I) Sum += GetUInt32LE(R + At + 4 * I);
    if (Sum > Count) return false;
    At += static_cast<std::size_t>(4 * Polygons);
  }
  if (Count > (Record.size() - At) / (2 * P.Half + P.ExtraBytes)) return false;
  return Cost.AddPoints(Count) && AddPairs(Record, At, Count, P.Half, false, Cost);
}

// The window and viewport of an EMF: each place they take joins the frame.
struct TEMFMapping {
  std::int64_t Window[4] = {}, Viewport[4] = {};  // x, y, width, height
};

bool PlayEMFRecord(std::uint32_t Type, std::span<const std::uint8_t> Record, TEMFMapping& Mapping, TPlayCost& Cost) {
  const std::uint8_t* R = Record.data();
  const std::size_t Bytes = Record.size();
  for (const TEMFBitmapRecord& B : EMFBitmapRecords)
    if (B.Type == Type) return SoundEMFBitmaps(B, Record, Cost);
  for (const TEMFPointRecord& P : EMFPointRecords)
    if (P.Type == Type) return PlayEMFPoints(P, Record, Cost);
  for (const TCoordinateRecord& C : EMFCoordinateRecords)
    if (C.Type == Type) return AddPairs(Record, C.First, C.Pairs, 4, false, Cost);
  switch (Type) {
    case 33: return Cost.Save();  // SaveDC
    case 34:                      // RestoreDC
      if (Bytes < 12) return false;
      Cost.Restore(GetInt32LE(R + 8));
      return true;
    case 29:  // ExcludeClipRect
    case 30:  // IntersectClipRect
      return Cost.CombineClip();
    case 67:  // SelectClipPath: the mode
    case 75: {  // ExtSelectClipRgn: the region's size, the mode
      constexpr std::uint32_t RGN_COPY = 5;
      const std::size_t ModeAt = Type == 67 ? 8 : 12;
      if (Bytes < ModeAt + 4) return false;
      if (GetUInt32LE(R + ModeAt) != RGN_COPY) return Cost.CombineClip();
      Cost.ReplaceClip(Type == 67 || GetUInt32LE(R + 8) != 0);
      return true;
    }
    case 9:     // SetWindowExtEx
    case 10:    // SetWindowOrgEx
    case 11:    // SetViewportExtEx
    case 12: {  // SetViewportOrgEx
      if (Bytes < 16) return false;
      std::int64_t* Place = Type <= 10 ? Mapping.Window : Mapping.Viewport;
      std::int64_t* Set = Type % 2 ? Place + 2 : Place;  // extents are odd
      Set[0] = GetInt32LE(R + 8), Set[1] = GetInt32LE(R + 12);
      Cost.AddFrame(Place[0], Place[1], Place[0] + Place[2], Place[1] + Place[3]);
      return true;
    }
    default: return true;
  }
}

bool IsEMF(std::span<const std::uint8_t> Data) {
  // No WMF starts so: its header's size in words stands where an EMF's
  // first record's type has its upper half.
  return Data.size() >= 4 && GetUInt32LE(Data.data()) == EMR_HEADER;
}

// An EMF: records of a size that is a multiple of 4 and at least 8, inside
// the bytes the header counts, up to EMR_EOF.
TMetafileInfo CheckEMF(std::span<const std::uint8_t> Data) {
  const TMetafileKind Kind = TMetafileKind::EMF;
  if (Data.size() < EMFHeaderBytes || GetUInt32LE(Data.data() + 40) != EMFSignature) Refuse(Kind);
  const std::uint8_t* H = Data.data();
  const std::uint32_t HeaderSize = GetUInt32LE(H + 4), FileBytes = GetUInt32LE(H + 48);
  if (FileBytes > Data.size() || HeaderSize < EMFHeaderBytes || HeaderSize % 4 || HeaderSize > FileBytes) Refuse(Kind);
  const std::uint64_t DescriptionChars = GetUInt32LE(H + 60), DescriptionOffset = GetUInt32LE(H + 64);
  if (DescriptionChars && (DescriptionOffset > FileBytes || DescriptionChars * 2 > FileBytes - DescriptionOffset))
    Refuse(Kind);

  // The frame: the bounds in device units, and the frame in 0.01 mm, the
  // finest of the fixed mapping modes.
  TPlayCost Cost;
  TEMFMapping Mapping;
  Cost.AddFrame(GetInt32LE(H + 8), GetInt32LE(H + 12), GetInt32LE(H + 16), GetInt32LE(H + 20));
  Cost.AddFrame(GetInt32LE(H + 24), GetInt32LE(H + 28), GetInt32LE(H + 32), GetInt32LE(H + 36));
  std::size_t Pos = HeaderSize;
  bool Ended = false;
  while (!Ended && FileBytes - Pos >= 8) {
    const std::uint8_t* R = H + Pos;
    const std::uint32_t Type = GetUInt32LE(R), Bytes = GetUInt32LE(R + 4);
    if (Bytes < 8 || Bytes % 4 || Bytes > FileBytes - Pos || Type == EMR_HEADER ||
        !PlayEMFRecord(Type, Data.subspan(Pos, Bytes), Mapping, Cost))
      Refuse(Kind);
    Ended = Type == EMR_EOF;
    Pos += Bytes;
  }
  if (!Ended || !Cost.DrawnNearFrame()) Refuse(Kind);

  const std::int64_t FrameWidth = std::int64_t(GetInt32LE(H + 32)) - GetInt32LE(H + 24);
  const std::int64_t FrameHeight = std::int64_t(GetInt32LE(H + 36)) - GetInt32LE(H + 28);
  return {Kind,
          NaturalOrRefuse(ToPixels(FrameWidth, HundredthsOfMillimetrePerInch),
                          ToPixels(FrameHeight, HundredthsOfMillimetrePerInch), Kind),
          Cost.BitmapPixels()};
}

}  // namespace

const char* MetafileFormatName(TMetafileKind Kind) { return Kind == TMetafileKind::EMF ? "EMF" : "WMF"; }

TMetafileInfo CheckMetafile(std::span<const std::uint8_t> Data) {
  return IsEMF(Data) ? CheckEMF(Data) : CheckWMF(Data);
}

TSize MetafileDrawnSize(TSize Natural, TSize Preferred, std::int64_t PixelLimit) {
  double Scale = 1;
  if (Preferred.cx > 0 || Preferred.cy > 0) {
    Scale = HUGE_VAL;
    if (Preferred.cx > 0) Scale = double(Preferred.cx) / Natural.cx;
    if (Preferred.cy > 0) Scale = std::min(Scale, double(Preferred.cy) / Natural.cy);
  }
  const double Pixels = double(Natural.cx) * Natural.cy;
  Scale = std::min({Scale, double(MaxMetafileSide) / Natural.cx, double(MaxMetafileSide) / Natural.cy,
                    std::sqrt(double(std::max<std::int64_t>(PixelLimit, 1)) / Pixels)});
  auto Sides = [&Natural, Scale](bool Down) {
    auto Side = [Scale, Down](std::int32_t N) {
      const double Exact = N * Scale;
      return static_cast<std::int32_t>(
          std::clamp<double>(Down ? std::floor(Exact) : std::floor(Exact + 0.5), 1, MaxMetafileSide));
    };
    return TSize{Side(Natural.cx), Side(Natural.cy)};
  };
  // Rounding up may pass the pixel limit by a row or a column; rounding
  // down never does, unless a side had to be raised to 1.
  const TSize Rounded = Sides(false);
  return std::int64_t(Rounded.cx) * Rounded.cy <= PixelLimit ? Rounded : Sides(true);
}
