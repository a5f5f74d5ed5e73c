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

// The rows of one chunk row on their way to the bitmap: each plane's row as
// decoded, a row of YCbCr blocks and the rows it makes, rows widened to 8
// or 16 bits, and the samples shown.
struct TTIFFGraphic::TRowBuffers {
  std::vector<std::vector<std::uint8_t>> Rows, Wide;
  std::vector<std::uint8_t> Coded, Expanded, Shown;
  std::vector<const void*> Sources;

  TRowBuffers(const TChunkLayout& L, std::uint32_t Planes, std::uint32_t ShownSamples)
      : Rows(Planes, std::vector<std::uint8_t>(L.StoredRowBytes())), Sources(Planes) {
    if (L.Blocks()) {
      Coded.resize(L.CodedBytes(L.SubV));
      Expanded.resize(std::size_t(L.SubV) * L.RowBytes());
    }
    if (L.Widened()) Wide.assign(Planes, std::vector<std::uint8_t>(std::size_t(L.ChunkWidth) * L.ChunkSamples * L.ShownBits() / 8));
    if (L.Planes == 1 && ShownSamples < L.StoredSamples)
      Shown.resize(std::size_t(L.ChunkWidth) * ShownSamples * L.ShownBits() / 8);
  }
};

// The decoded bytes of one chunk (a strip, or a tile, of one plane), taken
// in order a piece at a time. Stored chunks are read from the stream as the
// pieces are asked for; deflated, LZW and PackBits chunks are decoded as
// they are asked for, from blocks of their coded bytes, so that neither the
// chunk's data nor what they decode to is held whole; JPEG chunks too, from
// their datastream read whole. Fax and Thunderscan chunks, whose decoders
// work a chunk at a time, are decoded whole when they start.
class TTIFFGraphic::TChunkReader {
public:
  enum class TMode { Stored, Streamed, Whole };

  // WholeInput: a streamed decoder that takes the chunk's coded bytes in
  // one block (JPEG's datastream).
  TChunkReader(std::unique_ptr<TDecoder> Decoder, TMode Mode, bool Reversed, bool WholeInput)
      : FDecoder(std::move(Decoder)), FMode(Mode), FReversed(Reversed), FWholeInput(WholeInput) {
    if (FDecoder && FMode == TMode::Whole) FDecoder->DecodeInit();
  }
  TDecoder* Decoder() const { return FDecoder.get(); }

  // The chunk whose coded bytes lie at At (Held of them, none for a chunk
  // that is not there), which decodes to Decoded bytes.
  void Start(TStream& Stream, std::int64_t At, std::int64_t Held, std::size_t Decoded);
  // The next Count bytes of the chunk into Out, zeros where its data end.
  // Only the first Wanted are needed: a stored chunk's other bytes are
  // passed over, neither read nor written.
  void Read(std::uint8_t* Out, std::size_t Count, std::size_t Wanted);

private:
  void Refill();
  void ReadStreamed(std::uint8_t* Out, std::size_t Count);

  std::unique_ptr<TDecoder> FDecoder;
  TMode FMode;
  bool FReversed;  // FillOrder 2 outside the fax schemes
  bool FWholeInput;
  TStream* FStream = nullptr;
  std::int64_t FAt = 0, FLeft = 0;  // the coded bytes not yet read
  std::vector<std::uint8_t> FInput;  // a block of them, or the whole chunk's
  std::size_t FInPos = 0;
  bool FEnded = false;  // the decoder can give no more of this chunk
  std::vector<std::uint8_t> FWhole;  // a chunk decoded whole
  std::size_t FPos = 0;              // bytes of the chunk taken
};

// Coded bytes are read in blocks of this size.
constexpr std::size_t InputBlock = 64 * 1024;

void TTIFFGraphic::TChunkReader::Start(TStream& Stream, std::int64_t At, std::int64_t Held, std::size_t Decoded) {
  FStream = &Stream;
  FAt = At;
  FPos = 0;
  FInPos = 0;
  FInput.clear();
  FEnded = false;
  // No scheme needs more than this for what a chunk decodes to: chunks that
  // all claim the same large stretch of the file are not each read whole.
  FLeft = FMode == TMode::Stored ? Held
                                 : std::min<std::int64_t>(Held, std::max<std::int64_t>(16 * std::int64_t(Decoded),
                                                                                        MinChunkRead));
  if (FMode == TMode::Streamed) {
    FDecoder->DecodeInit();
    FEnded = FLeft <= 0;  // no data: zeros, and no decoder asked about nothing
  } else if (FMode == TMode::Whole) {
    FWhole.assign(Decoded, 0);  // zeros where the data do not reach
    if (FLeft <= 0) return;
    FInput.resize(static_cast<std::size_t>(FLeft));
    Stream.SetPosition(FAt);
    Stream.ReadBuffer(FInput.data(), FLeft);
    if (FReversed) ReverseBits(FInput.data(), FInput.size());
    const std::uint8_t* In = FInput.data();
    std::uint8_t* Out = FWhole.data();
    FDecoder->Decode(In, Out, static_cast<std::int32_t>(std::min<std::size_t>(FInput.size(), INT32_MAX)),
                     static_cast<std::int32_t>(std::min<std::size_t>(Decoded, INT32_MAX)));
    FInput = {};
  }
}

void TTIFFGraphic::TChunkReader::Read(std::uint8_t* Out, std::size_t Count, std::size_t Wanted) {
  switch (FMode) {
    case TMode::Stored: {
      const auto Got = static_cast<std::size_t>(std::clamp<std::int64_t>(FLeft, 0, std::int64_t(Wanted)));
      if (Got > 0) {
        FStream->SetPosition(FAt);
        FStream->ReadBuffer(Out, static_cast<std::int64_t>(Got));
        if (FReversed) ReverseBits(Out, Got);
      }
      std::fill(Out + Got, Out + Wanted, 0);
      FAt += std::int64_t(Count);
      FLeft -= std::int64_t(Count);
      break;
    }
    case TMode::Whole: {
      const std::size_t Got = FPos < FWhole.size() ? std::min(Count, FWhole.size() - FPos) : 0;
      std::memcpy(Out, FWhole.data() + FPos, Got);
      std::fill(Out + Got, Out + Count, 0);
      FPos += Count;
      break;
    }
    case TMode::Streamed: ReadStreamed(Out, Count); break;
  }
}

void TTIFFGraphic::TChunkReader::Refill() {
  const auto Bytes = static_cast<std::size_t>(FWholeInput ? FLeft : std::min<std::int64_t>(FLeft, InputBlock));
  FInput.resize(Bytes);
  FStream->SetPosition(FAt);
  FStream->ReadBuffer(FInput.data(), static_cast<std::int64_t>(Bytes));
  if (FReversed) ReverseBits(FInput.data(), Bytes);
  FAt += std::int64_t(Bytes);
  FLeft -= std::int64_t(Bytes);
  FInPos = 0;
}

// The decoder is given what input is held and the room asked for until the
// room is full; a call that takes no input and gives no output means its
// data have ended (or failed), and the rest is zeros. A call with no input
// left tells the decoder that its data end there.
void TTIFFGraphic::TChunkReader::ReadStreamed(std::uint8_t* Out, std::size_t Count) {
  std::uint8_t* const End = Out + Count;
  while (Out < End && !FEnded) {
    if (FInPos == FInput.size() && FLeft > 0) Refill();
    const std::uint8_t* In = FInput.data() + FInPos;
    const std::uint8_t* const Before = In;
    std::uint8_t* const Written = Out;
    FDecoder->Decode(In, Out, static_cast<std::int32_t>(FInput.size() - FInPos),
                     static_cast<std::int32_t>(std::min<std::size_t>(std::size_t(End - Out), INT32_MAX)));
    FInPos += static_cast<std::size_t>(In - Before);
    if (In == Before && Out == Written) FEnded = true;
  }
  std::fill(Out, End, 0);
}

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
      // Blocks are 1, 2 or 4 samples a side: the geometry of blocks and
      // tiles divides by them.
      for (std::size_t I = 0; I < 2; ++I)
        if (Info.SubSamplingFactors[I] != 1 && Info.SubSamplingFactors[I] != 2 && Info.SubSamplingFactors[I] != 4)
          RaiseImageError(gesInvalidSubSampling);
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
  for (TChunkReader& Reader : FReaders)
    if (TDecoder* Decoder = Reader.Decoder()) {
      try {
        Decoder->DecodeEnd();
      } catch (...) {
      }
    }
  FReaders.clear();
  FImageInfo.JPEGTableData = {};
}

// The samples of a pixel must carry its photometric interpretation: those
// the extra samples leave are its colour samples. A count of a type the
// reader cannot take is no count at all.
void TTIFFGraphic::CheckSamples(std::uint32_t StoredSamples) const {
  std::size_t Index;
  if (FindTag(tagSamplesPerPixel, Index)) {
    const std::uint16_t Type = FDirectory[Index].DataType;
    if (Type != ftByte && Type != ftShort && Type != ftSShort && Type != ftLong && Type != ftSLong) Invalid();
  }
  TCardinalArray Extra;
  GetValueList(tagExtraSamples, Extra);
  const TColorScheme Model = FImageInfo.ColorModel == csRGBA ? csRGB : FImageInfo.ColorModel;
  if (Extra.size() >= StoredSamples || StoredSamples - Extra.size() < SamplesPerPixelOf(Model))
    RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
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
  Colors.PrepareConversion();  // a layout it refuses is refused before the bitmap is made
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
    case ctLZW: return std::make_unique<TTIFFLZWDecoder>(true);
    case ctLZ77: return std::make_unique<TLZ77Decoder>(1, false);
    case ctPackedBits: return std::make_unique<TPackbitsRLEDecoder>(true);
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
      return std::make_unique<TTIFFJPEGDecoder>(F, true);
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
  CheckSamples(L.StoredSamples);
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
  std::vector<std::int64_t> Starts, Held;
  const std::int64_t DataBytes = FindChunks(Stream, L, Starts, Held);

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
  // Planes past the samples shown are never read.
  const std::uint32_t ShownPlanes = std::min<std::uint32_t>(L.Planes, Info.SampleCount);
  SetImageSize(L.Width, L.Height,
               {DecodedBytes(L, ShownPlanes, BandCount), DataBytes, CodingOf(Info.CompressionKind, L.StoredRowBytes())});
  FImageInfo.LineBytes = static_cast<std::uint32_t>(L.PictureRowBytes());

  const TCompressionType Kind = Info.CompressionKind;
  const auto Mode = Kind == ctNone ? TChunkReader::TMode::Stored
                    : Kind == ctLZ77 || Kind == ctLZW || Kind == ctPackedBits || Kind == ctJPEG
                        ? TChunkReader::TMode::Streamed
                        : TChunkReader::TMode::Whole;
  const bool Reversed = Info.ImageOptions.Contains(ioReversed) && !IsFax(Kind);
  FReaders.clear();
  for (std::uint32_t Plane = 0; Plane < ShownPlanes; ++Plane)
    FReaders.emplace_back(CreateDecoder(L), Mode, Reversed, Kind == ctJPEG);
  StartStage(gesTransfering);

  // Chunk after chunk, each plane's rows read together and converted into
  // the bitmap where the chunk lies; a band of tiles is done when its last
  // column is.
  TRowBuffers Buffers(L, ShownPlanes, Info.SampleCount);
  const bool BigEndian = Order() == TByteOrder::BigEndian;
  for (std::uint32_t Band = 0, Top = 0; Band < BandCount && Top < L.Height; ++Band) {
    const std::uint32_t BandRows = L.RowsOfBand(Band, Top);
    const std::uint32_t ShownRows = std::min(BandRows, L.Height - Top);
    for (std::uint32_t Column = 0; Column < L.Across; ++Column) {
      const std::uint32_t X = Column * L.ChunkWidth, Count = std::min(L.ChunkWidth, L.Width - X);
      FJPEGFields.RowCursor = L.Tiled ? 0 : Top;
      FJPEGFields.RowsPerStrip = BandRows;
      for (std::uint32_t Plane = 0; Plane < ShownPlanes; ++Plane) {
        const std::size_t Index = std::size_t(Plane) * L.ChunksPerPlane + std::size_t(Band) * L.Across + Column;
        const bool Present = Index < Starts.size();
        FReaders[Plane].Start(Stream, Present ? Starts[Index] : 0, Present ? Held[Index] : 0, L.CodedBytes(BandRows));
      }
      // Bytes of a stored row that hold the pixels shown.
      const std::size_t Wanted = L.Blocks() ? L.CodedBytes(L.SubV) : (std::size_t(Count) * L.Bits * L.ChunkSamples + 7) / 8;
      for (std::uint32_t R = 0; R < ShownRows; ++R) {
        for (std::uint32_t Plane = 0; Plane < ShownPlanes; ++Plane) {
          std::uint8_t* Row = Buffers.Rows[Plane].data();
          if (L.Blocks()) {
            // A row of blocks makes SubV rows.
            if (R % L.SubV == 0) {
              FReaders[Plane].Read(Buffers.Coded.data(), Buffers.Coded.size(), Buffers.Coded.size());
              std::fill(Buffers.Expanded.begin(), Buffers.Expanded.end(), 0);
              ExpandYCbCr(Buffers.Coded.data(), Buffers.Coded.size(), Buffers.Expanded.data(), L.ChunkWidth, L.SubV,
                          L.SubH, L.SubV);
            }
            Row = Buffers.Expanded.data() + std::size_t(R % L.SubV) * L.RowBytes();
          } else {
            FReaders[Plane].Read(Row, L.StoredRowBytes(), Mode == TChunkReader::TMode::Stored ? Wanted : L.StoredRowBytes());
          }
          if (Predicted) UndoPredictor(Row, Count, L.ChunkSamples, L.Bits, BigEndian);
          if (L.Widened()) {
            WidenSamples(Row, Buffers.Wide[Plane].data(), std::size_t(Count) * L.ChunkSamples, L.Bits,
                         Info.ColorModel != csIndexed, BigEndian);
            Row = Buffers.Wide[Plane].data();
          }
          Buffers.Sources[Plane] = Row;
        }
        ShowRow(L, Buffers, Top + R, X, Count);
        if (L.Across == 1) RowDone(Top + R);
      }
    }
    if (L.Across > 1)
      for (std::uint32_t R = 0; R < ShownRows; ++R) RowDone(Top + R);
    Top += ShownRows;
  }
}

// What the decoders make of the chunks walked: for stored data the bytes
// of the picture (only those are read), for coded data whole rows of every
// chunk, and whole tiles, rows and columns past the picture's edges included.
std::uint64_t TTIFFGraphic::DecodedBytes(const TChunkLayout& L, std::uint32_t ShownPlanes,
                                         std::uint32_t BandCount) const {
  const bool Stored = FImageInfo.CompressionKind == ctNone;
  const std::uint64_t Rows = L.Tiled && !Stored ? std::uint64_t(BandCount) * L.TileLength : L.Height;
  const std::uint64_t Columns = L.Tiled && !Stored ? std::uint64_t(L.Across) * L.ChunkWidth : L.Width;
  if (L.Blocks()) return CheckedSize({(Rows + L.SubV - 1) / L.SubV, (Columns + L.SubH - 1) / L.SubH, L.SubH * L.SubV + 2});
  return CheckedSize({Rows, ShownPlanes, (Columns * L.Bits * L.ChunkSamples + 7) / 8});
}

// Where each chunk's data lies, within the stream, and how many bytes of
// the stream they hold together. A missing byte count runs to the next
// chunk's data or the end of the stream; uncompressed chunks take what
// their rows need.
std::int64_t TTIFFGraphic::FindChunks(TStream& Stream, const TChunkLayout& L, std::vector<std::int64_t>& Starts,
                                      std::vector<std::int64_t>& Held) const {
  const std::int64_t StreamSize = Stream.Size();
  const std::size_t Count = L.Offsets.size();
  Starts.resize(Count);
  Held.resize(Count);
  for (std::size_t I = 0; I < Count; ++I)
    Starts[I] = std::min<std::int64_t>(FStartPosition + std::int64_t(L.Offsets[I]), StreamSize);
  std::vector<std::int64_t> Sorted = Starts;
  std::sort(Sorted.begin(), Sorted.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> Ranges(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    const std::int64_t Start = Starts[I];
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
    Held[I] = std::min<std::int64_t>(Bytes, StreamSize - Start);
    Ranges[I] = {Start, Start + Held[I]};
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

// Row Y of the picture from X on, Count pixels: the samples not shown
// dropped, then converted into the bitmap.
void TTIFFGraphic::ShowRow(const TChunkLayout& L, TRowBuffers& Buffers, std::uint32_t Y, std::uint32_t X,
                           std::uint32_t Count) {
  if (!Buffers.Shown.empty()) {
    // Keep the first SampleCount samples of each pixel.
    const std::size_t SampleBytes = L.ShownBits() / 8;
    const std::size_t Keep = FImageInfo.SampleCount * SampleBytes, Step = L.StoredSamples * SampleBytes;
    const auto* From = static_cast<const std::uint8_t*>(Buffers.Sources[0]);
    for (std::size_t I = 0; I < Count; ++I) std::memcpy(&Buffers.Shown[I * Keep], From + I * Step, Keep);
    Buffers.Sources[0] = Buffers.Shown.data();
  }
  std::uint8_t* Target = ScanLine(static_cast<std::int32_t>(Y)) + FColorEngine.TargetRowBytes(X);
  FColorEngine.ConvertRow(std::span<const void* const>(Buffers.Sources), Target, Count);
}
