// TIFF 6.0, the first image of a file, classic (not Big) TIFF in either byte
// order: strips or tiles, interleaved or one plane per sample; compression
// none, PackBits, LZW, deflate, modified Huffman, Group 3 and 4, Thunderscan
// and JPEG; photometric WhiteIsZero, BlackIsZero, RGB (with associated
// alpha shown), palette, separated CMYK, YCbCr (in blocks or JPEG) and
// CIELab; 1 to 16 bits per sample; horizontal predictor on 8- and 16-bit
// samples. Old-style JPEG and the other schemes are refused; Orientation is
// not applied.
#include "ZuridurAr/readers/TIFF.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <span>

#include "GraphicCompression/BitReader.h"
#include "GraphicCompression/CCITT.h"
#include "GraphicCompression/LZ77.h"
#include "GraphicCompression/LZW.h"
#include "GraphicCompression/RunLength.h"
#include "GraphicCompression/Thunder.h"
#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TTIFFGraphic)

namespace {

constexpr const char* FormatName = "TIF/TIFF";
constexpr std::uint16_t TIFFVersion = 42;
constexpr std::size_t EntrySize = 12;
constexpr std::int64_t MinChunkRead = 4096;

enum TTag : std::uint32_t {
  tagImageWidth = 256,
  tagImageLength = 257,
  tagBitsPerSample = 258,
  tagCompression = 259,
  tagPhotometric = 262,
  tagFillOrder = 266,
  tagStripOffsets = 273,
  tagSamplesPerPixel = 277,
  tagRowsPerStrip = 278,
  tagStripByteCounts = 279,
  tagXResolution = 282,
  tagYResolution = 283,
  tagPlanarConfiguration = 284,
  tagT4Options = 292,
  tagResolutionUnit = 296,
  tagPredictor = 317,
  tagColorMap = 320,
  tagTileWidth = 322,
  tagTileLength = 323,
  tagTileOffsets = 324,
  tagTileByteCounts = 325,
  tagExtraSamples = 338,
  tagSampleFormat = 339,
  tagJPEGTables = 347,
  tagYCbCrCoefficients = 529,
  tagYCbCrSubSampling = 530,
  tagYCbCrPositioning = 531,
  // Beyond what a 16-bit tag can be: never found, so their defaults hold.
  tagJPEGConvertMode = 65538,
  tagJPEGTablesKind = 65539,
};

enum TFieldType : std::uint16_t {
  ftByte = 1,
  ftASCII,
  ftShort,
  ftLong,
  ftRational,
  ftSByte,
  ftUndefined,
  ftSShort,
  ftSLong,
  ftSRational,
  ftFloat,
  ftDouble
};

// Bytes of one value of a field type; 0 for types this reader does not know.
std::size_t TypeSize(std::uint16_t Type) {
  switch (Type) {
    case ftByte: case ftASCII: case ftSByte: case ftUndefined: return 1;
    case ftShort: case ftSShort: return 2;
    case ftLong: case ftSLong: case ftFloat: return 4;
    case ftRational: case ftSRational: case ftDouble: return 8;
    default: return 0;
  }
}

// One value at P as a number; a rational over 0 is not a number (NaN).
double Element(const std::uint8_t* P, std::uint16_t Type, TByteOrder Order) {
  switch (Type) {
    case ftByte: case ftASCII: case ftUndefined: return P[0];
    case ftSByte: return static_cast<std::int8_t>(P[0]);
    case ftShort: return GetUInt16(P, Order);
    case ftSShort: return static_cast<std::int16_t>(GetUInt16(P, Order));
    case ftLong: return GetUInt32(P, Order);
    case ftSLong: return static_cast<std::int32_t>(GetUInt32(P, Order));
    case ftRational:
    case ftSRational: {
      const std::uint32_t Numerator = GetUInt32(P, Order), Denominator = GetUInt32(P + 4, Order);
      if (Denominator == 0) return std::numeric_limits<double>::quiet_NaN();
      if (Type == ftSRational)
        return double(static_cast<std::int32_t>(Numerator)) / static_cast<std::int32_t>(Denominator);
      return double(Numerator) / Denominator;
    }
    case ftFloat: {
      const std::uint32_t Bits = GetUInt32(P, Order);
      float Value;
      std::memcpy(&Value, &Bits, sizeof Value);
      return Value;
    }
    case ftDouble: {
      const std::uint64_t Bits = Order == TByteOrder::BigEndian
                                     ? (std::uint64_t(GetUInt32BE(P)) << 32) | GetUInt32BE(P + 4)
                                     : (std::uint64_t(GetUInt32LE(P + 4)) << 32) | GetUInt32LE(P);
      double Value;
      std::memcpy(&Value, &Bits, sizeof Value);
      return Value;
    }
    default: return 0;
  }
}

// A number of a list as a 32-bit value: negative and non-numbers give 0.
std::uint32_t Whole(double Value) {
  return Value >= 0 && Value <= 4294967295.0 ? static_cast<std::uint32_t>(Value) : 0;
}

TCompressionType CompressionOf(std::uint32_t Value) {
  switch (Value) {
    case 1: return ctNone;
    case 2: return ctFaxRLE;
    case 3: return ctFax3;
    case 4: return ctFax4;
    case 5: return ctLZW;
    case 6: return ctOJPEG;
    case 7: return ctJPEG;
    case 8: case 32946: return ctLZ77;
    case 32766: return ctNext;
    case 32771: return ctFaxRLEW;
    case 32773: return ctPackedBits;
    case 32809: return ctThunderscan;
    case 32895: return ctIT8CTPAD;
    case 32896: return ctIT8LW;
    case 32897: return ctIT8MP;
    case 32898: return ctIT8BL;
    case 32908: return ctPixarFilm;
    case 32909: return ctPixarLog;
    case 32947: return ctDCS;
    case 34661: return ctJBIG;
    default: return ctUnknown;
  }
}

bool IsFax(TCompressionType Kind) {
  return Kind == ctFaxRLE || Kind == ctFaxRLEW || Kind == ctFax3 || Kind == ctFax4;
}

// The most a scheme makes of one coded byte. A fax row may be a single bit
// (a Group 4 row equal to the one above); LZW's longest string, 4096 bytes,
// takes one code of at least 9 bits; a JPEG block of one colour takes a few
// bits for 64 samples.
TExpansion CodingOf(TCompressionType Kind, std::uint64_t RowBytes) {
  switch (Kind) {
    case ctNone: return StoredCoding;
    case ctLZ77: return DeflateCoding;
    case ctPackedBits: return RunCoding(128, 2);
    case ctLZW: return {32768, 9};
    case ctThunderscan: return RunCoding(32, 1);
    case ctJPEG: return {4096, 1};
    default: return {8 * std::max<std::uint64_t>(RowBytes, 1), 1};
  }
}

[[noreturn]] void Invalid() { RaiseImageErrorFmt(gesInvalidImage, {FormatName}); }

// Rows of pixels stored as blocks of H x V luma samples followed by one Cb
// and one Cr become one Y, Cb, Cr triple per pixel; blocks the data does
// not hold leave their pixels as they were.
void ExpandYCbCr(const std::uint8_t* In, std::size_t InBytes, std::uint8_t* Out, std::uint32_t Width,
                 std::uint32_t Rows, std::uint32_t H, std::uint32_t V) {
  const std::size_t BlockBytes = H * V + 2;
  const std::uint32_t Across = (Width + H - 1) / H;
  std::size_t At = 0;
  for (std::uint32_t Top = 0; Top < Rows; Top += V)
    for (std::uint32_t Block = 0; Block < Across; ++Block, At += BlockBytes) {
      if (At + BlockBytes > InBytes) return;
      const std::uint8_t* Luma = In + At;
      const std::uint8_t Cb = Luma[H * V], Cr = Luma[H * V + 1];
      for (std::uint32_t J = 0; J < V && Top + J < Rows; ++J)
        for (std::uint32_t I = 0; I < H && Block * H + I < Width; ++I) {
          std::uint8_t* P = Out + (std::size_t(Top + J) * Width + Block * H + I) * 3;
          P[0] = Luma[J * H + I];
          P[1] = Cb;
          P[2] = Cr;
        }
    }
}

// Horizontal differencing undone over Pixels pixels of Samples samples of
// 8 or 16 bits: each sample adds the same sample of the pixel before it.
void UndoPredictor(std::uint8_t* Row, std::uint32_t Pixels, std::uint32_t Samples, std::uint32_t Bits,
                   bool BigEndian) {
  if (Pixels < 2) return;
  if (Bits == 16) return UndoHorizontalDiff16(Row, Pixels - 1, Samples, BigEndian);
  switch (Samples) {
    case 1: return UndoHorizontalDiff1(Row, Pixels - 1);
    case 3: return UndoHorizontalDiff3(Row, Pixels - 1);
    case 4: return UndoHorizontalDiff4(Row, Pixels - 1);
    default:
      for (std::size_t I = Samples, End = std::size_t(Pixels) * Samples; I < End; ++I)
        Row[I] = static_cast<std::uint8_t>(Row[I] + Row[I - Samples]);
  }
}


// Count samples of Bits bits, most significant first, as 8-bit samples
// (Bits below 8) or 16-bit ones in the file's byte order, scaled to the
// wider range unless they are indices.
void WidenSamples(const std::uint8_t* In, std::uint8_t* Out, std::size_t Count, std::uint32_t Bits, bool Scale,
                  bool BigEndian) {
  const std::uint32_t Max = (1u << Bits) - 1;
  std::uint64_t Bit = 0;
  for (std::size_t I = 0; I < Count; ++I) {
    std::uint32_t V = 0;
    for (std::uint32_t K = 0; K < Bits; ++K, ++Bit) V = V << 1 | ((In[Bit >> 3] >> (7 - (Bit & 7))) & 1);
    if (Bits < 8) {
      Out[I] = static_cast<std::uint8_t>(Scale ? V * 255 / Max : V);
    } else {
      const auto W = static_cast<std::uint16_t>(V * 65535ull / Max);
      Out[2 * I + (BigEndian ? 0 : 1)] = static_cast<std::uint8_t>(W >> 8);
      Out[2 * I + (BigEndian ? 1 : 0)] = static_cast<std::uint8_t>(W);
    }
  }
}

// FillOrder 2 outside the fax schemes (which read it themselves): bytes
// with their bits in the usual order.
void ReverseBits(std::uint8_t* Data, std::size_t Count) {
  std::transform(Data, Data + Count, Data, [](std::uint8_t B) { return ReversedBits[B]; });
}

}  // namespace

// ---------------------------------------------------------------------------
// How the picture is cut into chunks (strips, or tiles) and planes, and what
// each chunk holds once decoded.

class TTIFFGraphic::TChunkLayout {
public:
  std::uint32_t Width = 0, Height = 0;
  bool Tiled = false;
  std::uint32_t ChunkWidth = 0;       // pixels of a chunk row
  std::uint32_t TileLength = 0;       // rows of a tile
  TCardinalArray StripRows;           // rows of each strip (the last value repeats)
  std::uint32_t Across = 1;           // chunks side by side
  std::uint32_t Planes = 1;           // chunk sets, one per sample in planes
  std::uint32_t ChunkSamples = 1;     // samples a chunk holds per pixel
  std::uint32_t StoredSamples = 1;    // samples a pixel holds
  std::uint32_t Bits = 1;
  std::uint32_t SubH = 1, SubV = 1;   // YCbCr blocks when not 1
  bool JPEG = false;
  TCardinalArray Offsets, ByteCounts;
  std::size_t ChunksPerPlane = 0;

  // Depths the colour manager has no rows for are widened to 8 or 16 bits.
  bool Widened() const {
    return !JPEG && !Blocks() && Bits > 2 && Bits < 16 && Bits != 4 && Bits != 8;
  }
  std::uint32_t ShownBits() const { return JPEG || Blocks() ? 8 : !Widened() ? Bits : Bits < 8 ? 8 : 16; }
  bool Blocks() const { return SubH > 1 || SubV > 1; }
  std::uint32_t RowsOfBand(std::uint32_t Band, std::uint32_t Top) const {
    if (Tiled) return TileLength;
    const std::uint32_t Rows = StripRows[std::min<std::size_t>(Band, StripRows.size() - 1)];
    return std::min(Rows, Height - Top);
  }
  // Bytes of a chunk row as stored (decoders write rows of this size).
  std::size_t StoredRowBytes() const {
    return (std::size_t(ChunkWidth) * Bits * ChunkSamples + 7) / 8;
  }
  // Bytes the decoder writes for a chunk of Rows rows.
  std::size_t CodedBytes(std::uint32_t Rows) const {
    if (Blocks())
      return ::CheckedSize({(Rows + SubV - 1) / SubV, (ChunkWidth + SubH - 1) / SubH, SubH * SubV + 2}, FormatName);
    return ::CheckedSize({Rows, StoredRowBytes()}, FormatName);
  }
  // Bytes of a chunk row ready for the colour manager.
  std::size_t RowBytes() const { return Blocks() ? std::size_t(ChunkWidth) * 3 : StoredRowBytes(); }
  // Bytes of a picture row of one plane.
  std::size_t PictureRowBytes() const {
    return Blocks() ? std::size_t(Width) * 3 : (std::size_t(Width) * Bits * ChunkSamples + 7) / 8;
  }
};

// What one load walks through: where the chunks lie, the buffers of a band
// and of a row, and what is done to each chunk.
struct TTIFFGraphic::TWalk {
  std::vector<std::int64_t> Starts, Held;  // stream position and bytes held of each chunk
  std::vector<std::vector<std::uint8_t>> Chunks, PictureRows, WideRows;
  std::vector<std::uint8_t> Coded, Expanded, Shown;
  std::vector<const void*> Sources;
  std::vector<std::size_t> Chunk;  // per plane, the strip read row by row
  bool Reversed = false, Predicted = false, StreamRows = false;
};

// ---------------------------------------------------------------------------
// Directory

TTIFFGraphic::TTIFFGraphic() : TZuridurArGraphic(FormatName) {}
TTIFFGraphic::TTIFFGraphic(const char* Name) : TZuridurArGraphic(Name) {}
TTIFFGraphic::~TTIFFGraphic() = default;

bool TTIFFGraphic::CanLoad(TStream& Stream) {
  std::uint8_t Header[8];
  if (!PeekBytes(Stream, Header, sizeof Header)) return false;
  TByteOrder Order;
  if (Header[0] == 'I' && Header[1] == 'I')
    Order = TByteOrder::LittleEndian;
  else if (Header[0] == 'M' && Header[1] == 'M')
    Order = TByteOrder::BigEndian;
  else
    return false;
  return GetUInt16(Header + 2, Order) == TIFFVersion &&
         std::int64_t(GetUInt32(Header + 4, Order)) < Stream.Size() - Stream.Position();
}

TByteOrder TTIFFGraphic::Order() const {
  return FImageInfo.ImageOptions.Contains(ioBigEndian) ? TByteOrder::BigEndian : TByteOrder::LittleEndian;
}

bool TTIFFGraphic::ReadDirectory(TStream& Stream, std::uint32_t Offset) {
  FDirectory.clear();
  Stream.SetPosition(FStartPosition + Offset);
  const std::uint16_t Count = ReadUInt16(Stream, Order());
  if (Stream.Remaining() < std::int64_t(Count) * std::int64_t(EntrySize)) return false;
  std::vector<std::uint8_t> Entries(std::size_t(Count) * EntrySize);
  Stream.ReadBuffer(Entries.data(), static_cast<std::int64_t>(Entries.size()));
  FDirectory.resize(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    const std::uint8_t* P = &Entries[I * EntrySize];
    TIFDEntry& E = FDirectory[I];
    E.Tag = GetUInt16(P, Order());
    E.DataType = GetUInt16(P + 2, Order());
    E.DataLength = GetUInt32(P + 4, Order());
    std::copy(P + 8, P + 12, E.Value.begin());
  }
  std::stable_sort(FDirectory.begin(), FDirectory.end(),
                   [](const TIFDEntry& A, const TIFDEntry& B) { return A.Tag < B.Tag; });
  return true;
}

bool TTIFFGraphic::FindTag(std::uint32_t Tag, std::size_t& Index) const {
  const auto It = std::lower_bound(FDirectory.begin(), FDirectory.end(), Tag,
                                   [](const TIFDEntry& E, std::uint32_t T) { return E.Tag < T; });
  Index = static_cast<std::size_t>(It - FDirectory.begin());
  return It != FDirectory.end() && It->Tag == Tag;
}

// Every value of Tag as numbers, taken from the entry when they fit in it,
// else read at once from where it points, which must lie inside the stream.
std::vector<double> TTIFFGraphic::Values(std::uint32_t Tag) const {
  std::size_t Index;
  if (!FindTag(Tag, Index)) return {};
  const TIFDEntry& E = FDirectory[Index];
  const std::size_t Size = TypeSize(E.DataType);
  if (Size == 0 || E.DataLength == 0) return {};
  const std::uint64_t Bytes = std::uint64_t(Size) * E.DataLength;
  std::vector<std::uint8_t> Data;
  if (Bytes <= 4) {
    Data.assign(E.Value.begin(), E.Value.begin() + static_cast<std::ptrdiff_t>(Bytes));
  } else {
    TStream& Stream = *FSourceStream;
    const std::int64_t At = FStartPosition + GetUInt32(E.Value.data(), Order());
    if (At > Stream.Size() || std::uint64_t(Stream.Size() - At) < Bytes) Invalid();
    Data.resize(static_cast<std::size_t>(Bytes));
    Stream.SetPosition(At);
    Stream.ReadBuffer(Data.data(), static_cast<std::int64_t>(Bytes));
  }
  std::vector<double> Result(E.DataLength);
  for (std::size_t I = 0; I < Result.size(); ++I) Result[I] = Element(&Data[I * Size], E.DataType, Order());
  return Result;
}

std::uint32_t TTIFFGraphic::GetValue(std::uint32_t Tag, std::uint32_t Default) const {
  std::size_t Index;
  if (!FindTag(Tag, Index)) return Default;
  const TIFDEntry& E = FDirectory[Index];
  if (E.DataLength != 1) return GetUInt32(E.Value.data(), Order());
  switch (E.DataType) {
    case ftByte: return E.Value[0];
    case ftShort: case ftSShort: return GetUInt16(E.Value.data(), Order());
    case ftLong: case ftSLong: return GetUInt32(E.Value.data(), Order());
    default: return Default;
  }
}

float TTIFFGraphic::GetFloatValue(std::uint32_t Tag, float Default) const {
  std::size_t Index;
  if (!FindTag(Tag, Index) || FDirectory[Index].DataLength != 1) return Default;
  const std::vector<double> List = Values(Tag);
  if (List.empty() || List[0] != List[0]) return Default;  // a rational over 0
  return static_cast<float>(List[0]);
}

void TTIFFGraphic::GetValueList(std::uint32_t Tag, TCardinalArray& Result) const {
  const std::vector<double> List = Values(Tag);
  Result.resize(List.size());
  std::transform(List.begin(), List.end(), Result.begin(), Whole);
}

void TTIFFGraphic::GetValueList(std::uint32_t Tag, TByteArray& Result) const {
  const std::vector<double> List = Values(Tag);
  Result.resize(List.size());
  std::transform(List.begin(), List.end(), Result.begin(),
                 [](double V) { return static_cast<std::uint8_t>(Whole(V)); });
}

void TTIFFGraphic::GetValueList(std::uint32_t Tag, TFloatArray& Result) const {
  const std::vector<double> List = Values(Tag);
  Result.resize(List.size());
  std::transform(List.begin(), List.end(), Result.begin(), [](double V) { return V == V ? float(V) : 0.0f; });
}

// ---------------------------------------------------------------------------
// Properties

bool TTIFFGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  FStartPosition = Stream.Position();
  FSourceStream = &Stream;
  FDirectory.clear();
  std::uint8_t Header[8];
  Stream.ReadBuffer(Header, sizeof Header);
  if (Header[0] == 'M' && Header[1] == 'M') FImageInfo.ImageOptions.Include(ioBigEndian);
  FImageInfo.FormatVersion = GetUInt16(Header + 2, Order());
  FImageInfo.FirstDirectory = GetUInt32(Header + 4, Order());
  if (FImageInfo.FormatVersion != TIFFVersion) return false;

  // Walk the chain of directories; one seen before would loop for ever.
  std::uint32_t Offset = FImageInfo.FirstDirectory;
  std::set<std::uint32_t> Seen;
  for (;;) {
    if (FStartPosition + std::int64_t(Offset) + 2 > Stream.Size() || !Seen.insert(Offset).second) return false;
    if (FrameNumber == 0) break;
    --FrameNumber;
    Stream.SetPosition(FStartPosition + Offset);
    const std::uint16_t Count = ReadUInt16(Stream, Order());
    if (Stream.Remaining() < std::int64_t(Count) * std::int64_t(EntrySize) + 4) return false;
    Stream.Seek(std::int64_t(Count) * std::int64_t(EntrySize), soCurrent);
    Offset = ReadUInt32(Stream, Order());
    if (Offset == 0) return false;
  }
  if (!ReadDirectory(Stream, Offset)) return false;
  FImageInfo.ImageWidth = GetValue(tagImageWidth, 0);
  FImageInfo.ImageHeight = GetValue(tagImageLength, 0);
  if (FImageInfo.ImageWidth == 0 || FImageInfo.ImageHeight == 0) return false;
  ReadProperties();
  return true;
}

void TTIFFGraphic::ReadProperties() {
  TImageProperties& Info = FImageInfo;
  GetValueList(tagRowsPerStrip, Info.StripRowCounts);
  // No value, "all rows" and the meaningless 0 each make one strip.
  if (Info.StripRowCounts.empty() || Info.StripRowCounts[0] == 0xFFFFFFFF) Info.StripRowCounts = {Info.ImageHeight};
  for (std::uint32_t& Rows : Info.StripRowCounts)
    if (Rows == 0) Rows = Info.ImageHeight;
  Info.SampleCount = static_cast<std::uint8_t>(GetValue(tagSamplesPerPixel, 1));
  TCardinalArray Bits;
  GetValueList(tagBitsPerSample, Bits);
  Info.SampleBits = static_cast<std::uint8_t>(Bits.empty() ? 1 : Bits[0]);
  Info.TileSizeX = GetValue(tagTileWidth, 0);
  Info.TileSizeY = GetValue(tagTileLength, 0);
  if (Info.TileSizeX > 0 && Info.TileSizeY > 0) Info.ImageOptions.Include(ioTiled);
  const std::uint32_t Photometric = GetValue(tagPhotometric, 0) & 0xFF;

  TCardinalArray Extra;
  GetValueList(tagExtraSamples, Extra);
  if (!Extra.empty()) {
    // Associated alpha of an RGB picture stays counted, and shown.
    const std::size_t Dropped = Photometric == 2 && Extra[0] == 1 ? Extra.size() - 1 : Extra.size();
    Info.SampleCount = static_cast<std::uint8_t>(Info.SampleCount - std::min<std::size_t>(Dropped, Info.SampleCount));
  }
  Info.PixelBits = static_cast<std::uint8_t>(Info.SampleBits * Info.SampleCount);
  Info.CompressionKind = CompressionOf(GetValue(tagCompression, 0) & 0xFFFF);

  switch (Photometric) {
    case 0: Info.ImageOptions.Include(ioMinIsWhite); [[fallthrough]];
    case 1: Info.ColorModel = csG; break;
    case 2: Info.ColorModel = Info.SampleCount < 4 ? csRGB : csRGBA; break;
    case 3: Info.ColorModel = csIndexed; break;
    case 5: Info.ColorModel = csCMYK; break;
    case 6: {
      Info.ColorModel = csYCbCr;
      GetValueList(tagYCbCrCoefficients, FYCbCrCoefficients);
      if (FYCbCrCoefficients.empty()) FYCbCrCoefficients = {0.299f, 0.587f, 0.114f};
      GetValueList(tagYCbCrSubSampling, Info.SubSamplingFactors);
      if (Info.SubSamplingFactors.size() < 2) Info.SubSamplingFactors = {2, 2};
      GetValue(tagYCbCrPositioning, 1);  // stored, not used: chroma covers its whole block
      break;
    }
    case 8: Info.ColorModel = csCIELab; break;
    default: Info.ColorModel = csUnknown; break;
  }
  Info.AlphaPresent = Info.ColorModel == csRGBA;
  Info.JPEGConvertMode = GetValue(tagJPEGConvertMode, 0);
  Info.JPEGTablesKind = GetValue(tagJPEGTablesKind, 3);
  Info.PlanarLayout = GetValue(tagPlanarConfiguration, 0);
  Info.ResolutionX = GetFloatValue(tagXResolution, 0);
  Info.ResolutionY = GetFloatValue(tagYResolution, 0);
  if (GetValue(tagResolutionUnit, 2) == 3) {
    Info.ResolutionX /= 25.4f;
    Info.ResolutionY /= 25.4f;
  }
  Info.PredictorKind = GetValue(tagPredictor, 0);
  if (GetValue(tagFillOrder, 1) == 2) Info.ImageOptions.Include(ioReversed);
}

// ---------------------------------------------------------------------------
// Image

void TTIFFGraphic::EndLoad() {
  if (FDecoder) {
    try {
      FDecoder->DecodeEnd();
    } catch (...) {
    }
  }
  FDecoder.reset();
  FImageInfo.JPEGTableData = {};
}

void TTIFFGraphic::ConfigureColors(const TChunkLayout& Layout) {
  const TImageProperties& Info = FImageInfo;
  TColorManager& Colors = FColorEngine;
  Colors.SourceOptions = {};
  if (Info.ImageOptions.Contains(ioBigEndian)) Colors.SourceOptions.Include(coNeedByteSwap);
  TColorScheme Source = Info.ColorModel;
  const auto Bits = static_cast<std::uint8_t>(Layout.ShownBits());
  // The JPEG decoder gives blue, green, red bytes for colour.
  if (Layout.JPEG && Layout.ChunkSamples == 3) Source = csBGR;
  Colors.SetSourceBitsPerSample(Bits);
  // Bitmaps have no 2-bit rows: such pictures are shown with 4-bit indices.
  Colors.SetTargetBitsPerSample(Bits == 16 ? 8 : Bits == 2 ? 4 : Bits);
  Colors.SetSourceColorScheme(Source);
  switch (Source) {
    case csRGBA: Colors.SetTargetColorScheme(csBGRA); break;
    case csRGB: case csCMY: case csCMYK: case csCIELab: case csYCbCr: Colors.SetTargetColorScheme(csBGR); break;
    default: Colors.SetTargetColorScheme(Source); break;
  }
  Colors.SetSourceSamplesPerPixel(Info.SampleCount);
  Colors.SetTargetSamplesPerPixel(Source == csCMYK ? 3 : Info.SampleCount);
  if (Source == csCIELab) Colors.SourceOptions.Include(coLabByteRange);
  if (Source == csYCbCr) {
    Colors.SetYCbCrParameters(FYCbCrCoefficients, Info.SubSamplingFactors[0], Info.SubSamplingFactors[1]);
  }
}

std::unique_ptr<TDecoder> TTIFFGraphic::CreateDecoder(const TChunkLayout& Layout) {
  const TImageProperties& Info = FImageInfo;
  const bool Reversed = Info.ImageOptions.Contains(ioReversed);
  const auto Options = static_cast<std::int32_t>(GetValue(tagT4Options, 0));
  switch (Info.CompressionKind) {
    case ctNone: return nullptr;
    case ctFaxRLE: return std::make_unique<TCCITTMHDecoder>(Options, Reversed, false, Layout.ChunkWidth);
    case ctFaxRLEW: return std::make_unique<TCCITTMHDecoder>(Options, Reversed, true, Layout.ChunkWidth);
    case ctFax3: return std::make_unique<TCCITTFax3Decoder>(Options, Reversed, false, Layout.ChunkWidth);
    case ctFax4: return std::make_unique<TCCITTFax4Decoder>(Options, Reversed, false, Layout.ChunkWidth);
    case ctLZW: return std::make_unique<TTIFFLZWDecoder>();
    case ctLZ77: return std::make_unique<TLZ77Decoder>(1, true);
    case ctPackedBits: return std::make_unique<TPackbitsRLEDecoder>();
    case ctThunderscan: return std::make_unique<TThunderDecoder>(Layout.ChunkWidth);
    case ctJPEG: {
      GetValueList(tagJPEGTables, FImageInfo.JPEGTableData);
      TTIFFJPEGFields& F = FJPEGFields;
      F = {};
      F.ImageWidth = Layout.ChunkWidth;
      F.ImageHeight = Layout.Tiled ? Layout.TileLength : Layout.Height;
      F.YCbCr = Info.ColorModel == csYCbCr;
      F.SampleBits = Info.SampleBits;
      F.SampleCount = Layout.StoredSamples;
      F.Planar = Layout.Planes > 1;
      F.LineBytes = static_cast<std::uint32_t>(Layout.StoredRowBytes());
      if (F.YCbCr) {
        F.SubSampling[0] = Info.SubSamplingFactors[0];
        F.SubSampling[1] = Info.SubSamplingFactors[1];
      }
      F.Tables = FImageInfo.JPEGTableData.data();
      F.TablesLength = static_cast<std::uint32_t>(FImageInfo.JPEGTableData.size());
      return std::make_unique<TTIFFJPEGDecoder>(F);
    }
    default: RaiseImageErrorFmt(gesUnsupportedFeature, {gesCompressionScheme, FormatName});
  }
}

void TTIFFGraphic::LoadImage(TStream& Stream) {
  StartStage(gesPreparing);
  const TImageProperties& Info = FImageInfo;
  switch (Info.CompressionKind) {
    case ctNone: case ctFaxRLE: case ctFaxRLEW: case ctFax3: case ctFax4: case ctLZW: case ctJPEG: case ctLZ77:
    case ctPackedBits: case ctThunderscan: break;
    default: RaiseImageErrorFmt(gesUnsupportedFeature, {gesCompressionScheme, FormatName});
  }
  if (GetValue(tagSampleFormat, 1) == 3 || Info.PredictorKind == 3)
    RaiseImageErrorFmt(gesUnsupportedFeature, {gesFloatingPointSamples, FormatName});
  // A colour map holds at most 256 entries a plane.
  if (Info.ColorModel == csIndexed && Info.PixelBits > 8) RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});

  TChunkLayout L;
  L.Width = Info.ImageWidth;
  L.Height = Info.ImageHeight;
  L.Bits = Info.SampleBits;
  L.StoredSamples = std::max<std::uint32_t>(GetValue(tagSamplesPerPixel, 1) & 0xFF, 1);
  L.JPEG = Info.CompressionKind == ctJPEG;
  if (L.JPEG && L.Bits != 8) RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
  const bool Planar = Info.PlanarLayout == 2 && L.StoredSamples > 1;
  L.Planes = Planar ? L.StoredSamples : 1;
  L.ChunkSamples = Planar ? 1 : L.StoredSamples;
  if (Info.SampleCount == 0 || Info.SampleCount > L.StoredSamples)
    RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
  // Stored samples beyond those shown are dropped from each row: whole bytes only.
  if (!Planar && Info.SampleCount < L.StoredSamples && L.ShownBits() % 8 != 0)
    RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
  if (IsFax(Info.CompressionKind) && L.Bits * L.ChunkSamples != 1)
    RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
  const bool Predicted = Info.CompressionKind != ctNone && Info.PredictorKind == 2;
  if (Predicted && L.Bits != 8 && L.Bits != 16) Invalid();
  if (Info.ColorModel == csYCbCr && !L.JPEG && Info.SubSamplingFactors.size() >= 2 &&
      (Info.SubSamplingFactors[0] > 1 || Info.SubSamplingFactors[1] > 1)) {
    if (Planar || L.Bits != 8 || L.StoredSamples != 3) RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
    L.SubH = Info.SubSamplingFactors[0];
    L.SubV = Info.SubSamplingFactors[1];
  }

  if (Info.ImageOptions.Contains(ioTiled)) {
    L.Tiled = true;
    L.ChunkWidth = Info.TileSizeX;
    L.TileLength = Info.TileSizeY;
    // Tiles are at most a little larger than the picture (writers round
    // them up to 16 and may use one tile size for every picture), and their
    // rows are whole bytes made of whole blocks.
    const auto Fits = [](std::uint32_t Tile, std::uint32_t Side) {
      return Tile <= std::max<std::uint32_t>(Side + 15, 1024);
    };
    if (!Fits(L.ChunkWidth, L.Width) || !Fits(L.TileLength, L.Height) ||
        std::uint64_t(L.ChunkWidth) * L.Bits * L.ChunkSamples % 8 != 0 || L.ChunkWidth % L.SubH != 0 ||
        L.TileLength % L.SubV != 0)
      Invalid();
    L.Across = (L.Width + L.ChunkWidth - 1) / L.ChunkWidth;
    GetValueList(tagTileOffsets, L.Offsets);
    GetValueList(tagTileByteCounts, L.ByteCounts);
  } else {
    L.ChunkWidth = L.Width;
    L.StripRows = Info.StripRowCounts;
    // Strip sizes, like offsets and byte counts, are 32-bit: rows per strip
    // beyond that are no strip of a TIFF file ("all rows" aside).
    for (std::uint32_t Rows : L.StripRows)
      if (Rows != 0xFFFFFFFF && std::uint64_t(Rows) * L.StoredRowBytes() > 0xFFFFFFFF) Invalid();
  }
  if (L.Offsets.empty()) {
    GetValueList(tagStripOffsets, L.Offsets);
    GetValueList(tagStripByteCounts, L.ByteCounts);
  }
  ConfigureColors(L);

  // Bands of chunks one above the other; each plane has its own.
  const std::uint32_t BandCount =
      L.Tiled ? (L.Height + L.TileLength - 1) / L.TileLength : static_cast<std::uint32_t>(L.Offsets.size() / L.Planes);
  L.ChunksPerPlane = std::size_t(BandCount) * L.Across;
  TWalk Walk;
  const std::int64_t DataBytes = FindChunks(Stream, L, Walk);

  SetPixelFormat(FColorEngine.GetPixelFormat(1));
  const TColorScheme Target = FColorEngine.TargetColorScheme();
  if (Target == csBGRA) SetAlphaFormat(afDefined);  // the platform shows the fourth byte only when told
  if (Target == csIndexed || Target == csG || Target == csGA) {
    if (Info.ColorModel == csIndexed) {
      std::size_t Index;
      const std::size_t Entries = std::size_t(1) << Info.PixelBits;
      std::vector<std::uint8_t> Map(6 * Entries);
      const std::int64_t At = FStartPosition + GetValue(tagColorMap, 0), StreamSize = Stream.Size();
      if (!FindTag(tagColorMap, Index) || At > StreamSize || StreamSize - At < std::int64_t(Map.size()))
        RaiseImageErrorFmt(gesInvalidPalette, {FormatName});
      Stream.SetPosition(At);
      Stream.ReadBuffer(Map.data(), static_cast<std::int64_t>(Map.size()));
      // The high byte of each entry: writers store 8-bit colours as v x 256
      // or v x 257, and both give v back.
      const std::size_t High = Order() == TByteOrder::BigEndian ? 0 : 1;
      for (std::size_t I = 0; I < 3 * Entries; ++I) Map[I] = Map[2 * I + High];
      const void* const Planes[] = {Map.data(), Map.data() + Entries, Map.data() + 2 * Entries};
      SetPalette(FColorEngine.CreateColorPalette(Planes, pfPlane8Triple, static_cast<std::uint32_t>(Entries), false));
    } else {
      SetPalette(FColorEngine.CreateGrayscalePalette(Info.ImageOptions.Contains(ioMinIsWhite)));
    }
  }
  const std::uint64_t Stored =
      L.Blocks() ? CheckedSize({(L.Height + L.SubV - 1) / L.SubV, (L.Width + L.SubH - 1) / L.SubH, L.SubH * L.SubV + 2})
                 : CheckedSize({L.Height, L.Planes, (std::uint64_t(L.Width) * L.Bits * L.ChunkSamples + 7) / 8});
  SetImageSize(L.Width, L.Height, {Stored, DataBytes, CodingOf(Info.CompressionKind, L.StoredRowBytes())});
  FImageInfo.LineBytes = static_cast<std::uint32_t>(L.PictureRowBytes());

  FDecoder = CreateDecoder(L);
  if (FDecoder) FDecoder->DecodeInit();
  StartStage(gesTransfering);

  // Per band: each plane's chunks decoded side by side, then the picture
  // rows taken out of them.
  Walk.Reversed = Info.ImageOptions.Contains(ioReversed) && !IsFax(Info.CompressionKind);
  Walk.Predicted = Predicted;
  Walk.StreamRows = !FDecoder && !L.Tiled && !L.Blocks();
  Walk.Chunks.resize(std::size_t(L.Planes) * L.Across);
  Walk.Chunk.resize(L.Planes);
  Walk.PictureRows.assign(L.Planes, std::vector<std::uint8_t>(L.PictureRowBytes()));
  if (L.Widened())
    Walk.WideRows.assign(L.Planes, std::vector<std::uint8_t>(std::size_t(L.Width) * L.ChunkSamples * L.ShownBits() / 8));
  if (!Planar && Info.SampleCount < L.StoredSamples)
    Walk.Shown.resize(std::size_t(L.Width) * Info.SampleCount * L.ShownBits() / 8);
  Walk.Sources.resize(std::min<std::uint32_t>(L.Planes, Info.SampleCount));
  for (std::uint32_t Band = 0, Top = 0; Band < BandCount && Top < L.Height; ++Band) {
    const std::uint32_t BandRows = L.RowsOfBand(Band, Top);
    const std::uint32_t ShownRows = std::min(BandRows, L.Height - Top);
    for (std::uint32_t Plane = 0; Plane < L.Planes; ++Plane)
      for (std::uint32_t Column = 0; Column < L.Across; ++Column)
        ReadChunk(Stream, L, Walk, Plane, Column,
                  std::size_t(Plane) * L.ChunksPerPlane + std::size_t(Band) * L.Across + Column, Top, BandRows);
    for (std::uint32_t R = 0; R < ShownRows; ++R) {
      ShowRow(Stream, L, Walk, R, Top + R);
      RowDone(Top + R);
    }
    Top += ShownRows;
  }
}

// Where each chunk's data lies, within the stream, and how many bytes of
// the stream they hold together. A missing byte count runs to the next
// chunk's data or the end of the stream; uncompressed chunks take what
// their rows need.
std::int64_t TTIFFGraphic::FindChunks(TStream& Stream, const TChunkLayout& L, TWalk& Walk) const {
  const std::int64_t StreamSize = Stream.Size();
  const std::size_t Count = L.Offsets.size();
  Walk.Starts.resize(Count);
  Walk.Held.resize(Count);
  for (std::size_t I = 0; I < Count; ++I)
    Walk.Starts[I] = std::min<std::int64_t>(FStartPosition + std::int64_t(L.Offsets[I]), StreamSize);
  std::vector<std::int64_t> Sorted = Walk.Starts;
  std::sort(Sorted.begin(), Sorted.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> Ranges(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    const std::int64_t Start = Walk.Starts[I];
    std::int64_t Bytes;
    if (FImageInfo.CompressionKind == ctNone) {
      // What the rows need, or less when the count says the data ends first.
      const std::size_t InPlane = I % std::max<std::size_t>(L.ChunksPerPlane, 1);
      const std::uint32_t Rows =
          L.Tiled ? L.TileLength : std::min(L.StripRows[std::min(InPlane, L.StripRows.size() - 1)], L.Height);
      Bytes = static_cast<std::int64_t>(L.CodedBytes(Rows));
      if (I < L.ByteCounts.size()) Bytes = std::min<std::int64_t>(Bytes, L.ByteCounts[I]);
    } else if (I < L.ByteCounts.size()) {
      Bytes = L.ByteCounts[I];
    } else {
      const auto Next = std::upper_bound(Sorted.begin(), Sorted.end(), Start);
      Bytes = (Next == Sorted.end() ? StreamSize : *Next) - Start;
    }
    Walk.Held[I] = std::min<std::int64_t>(Bytes, StreamSize - Start);
    Ranges[I] = {Start, Start + Walk.Held[I]};
  }
  // Chunks that share bytes count them once.
  std::sort(Ranges.begin(), Ranges.end());
  std::int64_t DataBytes = 0, Covered = 0;
  for (const auto& [From, To] : Ranges) {
    const std::int64_t Start = std::max(From, Covered);
    if (To > Start) DataBytes += To - Start;
    Covered = std::max(Covered, To);
  }
  return DataBytes;
}

// Decodes one chunk into its buffer, zero where the data does not reach.
// Uncompressed strips are left in the stream and read row by row.
void TTIFFGraphic::ReadChunk(TStream& Stream, const TChunkLayout& L, TWalk& Walk, std::uint32_t Plane,
                             std::uint32_t Column, std::size_t Index, std::uint32_t Top, std::uint32_t BandRows) {
  std::vector<std::uint8_t>& Chunk = Walk.Chunks[std::size_t(Plane) * L.Across + Column];
  const bool Present = Index < Walk.Starts.size() && Walk.Held[Index] > 0;
  if (Walk.StreamRows) {
    Walk.Chunk[Plane] = Present ? Index : std::size_t(-1);
    return;
  }
  const std::size_t Decoded = L.CodedBytes(BandRows), RowBytes = L.RowBytes();
  // The fax decoders clear what they write into, the inflater says where
  // it stopped: only the others need the chunk cleared first.
  const TCompressionType Kind = FImageInfo.CompressionKind;
  const bool Clears = Present && !L.Blocks() && (IsFax(Kind) || Kind == ctLZ77);
  if (Clears)
    Chunk.resize(Decoded);
  else
    Chunk.assign(L.Blocks() ? std::size_t(BandRows) * RowBytes : Decoded, 0);
  if (!Present) return;
  std::uint8_t* Out = Chunk.data();
  if (L.Blocks()) {
    Walk.Expanded.assign(Decoded, 0);
    Out = Walk.Expanded.data();
  }
  Stream.SetPosition(Walk.Starts[Index]);
  if (!FDecoder) {
    Stream.ReadBuffer(Out, std::min<std::int64_t>(Walk.Held[Index], std::int64_t(Decoded)));
    if (Walk.Reversed) ReverseBits(Out, Decoded);
  } else {
    // No scheme needs more than this for what the chunk decodes to: chunks
    // that all claim the same large stretch of the file are not each read
    // whole.
    const std::int64_t Wanted =
        std::min<std::int64_t>(Walk.Held[Index], std::max<std::int64_t>(16 * std::int64_t(Decoded), MinChunkRead));
    std::vector<std::uint8_t>& Coded = Walk.Coded;
    Coded.resize(static_cast<std::size_t>(Wanted));
    Stream.ReadBuffer(Coded.data(), Wanted);
    if (Walk.Reversed) ReverseBits(Coded.data(), Coded.size());
    FJPEGFields.RowCursor = L.Tiled ? 0 : Top;
    FJPEGFields.RowsPerStrip = BandRows;
    const std::uint8_t* In = Coded.data();
    std::uint8_t* OutCursor = Out;
    FDecoder->Decode(In, OutCursor, static_cast<std::int32_t>(std::min<std::size_t>(Coded.size(), INT32_MAX)),
                     static_cast<std::int32_t>(std::min<std::size_t>(Decoded, INT32_MAX)));
    if (Kind == ctLZ77) std::fill(OutCursor, Out + Decoded, 0);
  }
  if (L.Blocks()) ExpandYCbCr(Walk.Expanded.data(), Decoded, Chunk.data(), L.ChunkWidth, BandRows, L.SubH, L.SubV);
  if (Walk.Predicted)
    for (std::uint32_t R = 0; R < BandRows; ++R)
      UndoPredictor(Chunk.data() + std::size_t(R) * RowBytes, L.ChunkWidth, L.ChunkSamples, L.Bits,
                    Order() == TByteOrder::BigEndian);
}

// Row R of the band into bitmap row Y: each plane's row put together from
// its chunks, widened to 8 or 16 bits, stripped of the samples not shown.
void TTIFFGraphic::ShowRow(TStream& Stream, const TChunkLayout& L, TWalk& Walk, std::uint32_t R, std::uint32_t Y) {
  const std::size_t RowBytes = L.RowBytes(), PictureRowBytes = L.PictureRowBytes();
  for (std::uint32_t Plane = 0; Plane < L.Planes && Plane < Walk.Sources.size(); ++Plane) {
    std::uint8_t* Whole = Walk.PictureRows[Plane].data();
    const std::uint8_t* Row = Whole;
    if (Walk.StreamRows) {
      const std::size_t Index = Walk.Chunk[Plane];
      const std::int64_t At = std::int64_t(R) * std::int64_t(RowBytes);
      std::size_t Read = 0;
      if (Index != std::size_t(-1) && At < Walk.Held[Index]) {
        Read = static_cast<std::size_t>(std::min<std::int64_t>(Walk.Held[Index] - At, std::int64_t(RowBytes)));
        Stream.SetPosition(Walk.Starts[Index] + At);
        Stream.ReadBuffer(Whole, static_cast<std::int64_t>(Read));
        if (Walk.Reversed) ReverseBits(Whole, Read);
      }
      std::fill(Whole + Read, Whole + PictureRowBytes, 0);
    } else if (!L.Tiled) {
      Row = Walk.Chunks[Plane].data() + std::size_t(R) * RowBytes;
    } else {
      for (std::uint32_t Column = 0; Column < L.Across; ++Column) {
        const std::size_t At = std::size_t(Column) * RowBytes;
        std::memcpy(Whole + At, Walk.Chunks[std::size_t(Plane) * L.Across + Column].data() + std::size_t(R) * RowBytes,
                    std::min(RowBytes, PictureRowBytes - At));
      }
    }
    if (L.Widened()) {
      WidenSamples(Row, Walk.WideRows[Plane].data(), std::size_t(L.Width) * L.ChunkSamples, L.Bits,
                   FImageInfo.ColorModel != csIndexed, Order() == TByteOrder::BigEndian);
      Row = Walk.WideRows[Plane].data();
    }
    Walk.Sources[Plane] = Row;
  }
  if (!Walk.Shown.empty()) {
    // Keep the first SampleCount samples of each pixel.
    const std::size_t SampleBytes = L.ShownBits() / 8;
    const std::size_t Keep = FImageInfo.SampleCount * SampleBytes, Step = L.StoredSamples * SampleBytes;
    const auto* From = static_cast<const std::uint8_t*>(Walk.Sources[0]);
    for (std::size_t X = 0; X < L.Width; ++X) std::memcpy(&Walk.Shown[X * Keep], From + X * Step, Keep);
    Walk.Sources[0] = Walk.Shown.data();
  }
  FColorEngine.ConvertRow(std::span<const void* const>(Walk.Sources), ScanLine(static_cast<std::int32_t>(Y)), L.Width);
}
