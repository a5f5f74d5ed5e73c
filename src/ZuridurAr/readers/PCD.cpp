#include "ZuridurAr/readers/PCD.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TPCDGraphic)

namespace {

constexpr const char* FormatName = "PCD";
constexpr std::int64_t SectorSize = 2048;
constexpr std::int64_t HeaderSize = 3 * SectorSize;
constexpr std::size_t ImagePackOffset = 2048;  // "PCD" of an image pack
constexpr std::size_t AttributesOffset = 3586;  // orientation, resolutions held
constexpr std::size_t ImageTotalOffset = 10;
bool IsOverview(const std::uint8_t* Bytes) { return std::memcmp(Bytes, "PCD_OPA", 7) == 0; }
bool IsImagePack(const std::uint8_t* Bytes) { return std::memcmp(Bytes + ImagePackOffset, "PCD", 3) == 0; }

struct TPCDHeader {
  bool Overview = false, ImagePack = false;
  std::uint8_t Orientation = 0;  // quarter turns: 1 and 3 turn the picture
  std::uint8_t Resolutions = 0;  // beyond Base: 1 with 4Base, 2 and 3 with 16Base too
  std::uint16_t ImageTotal = 0;
  bool Turned() const { return Orientation == 1 || Orientation == 3; }
};

TPCDHeader ReadHeader(TStream& Stream) {
  std::vector<std::uint8_t> Bytes(HeaderSize);
  Stream.ReadBuffer(Bytes.data(), HeaderSize);
  const std::uint8_t Attributes = Bytes[AttributesOffset];
  return {IsOverview(Bytes.data()), IsImagePack(Bytes.data()), static_cast<std::uint8_t>(Attributes & 3),
          static_cast<std::uint8_t>(Attributes >> 2 & 3), GetUInt16BE(&Bytes[ImageTotalOffset])};
}

// Every resolution of a pack, from Base/16 to 16Base: Width x Height.
constexpr std::uint32_t Base16 = 0, Base = 2, FourBase = 3, SixteenBase = 4;
constexpr std::uint32_t LevelWidth(std::uint32_t Level) { return 192u << Level; }
constexpr std::uint32_t LevelHeight(std::uint32_t Level) { return 128u << Level; }
// Where the uncompressed pictures start, in sectors.
constexpr std::int64_t StoredSector[] = {4, 23, 96};
// The 4Base tables follow the Base picture and four sectors of attributes;
// the 16Base tables are the thirteenth sector after the one where the 4Base
// residuals end.
constexpr std::int64_t FourBaseTableSector = 388;
constexpr std::int64_t SixteenBaseTableGap = 13;

// A row doubled in width: every sample, and between two neighbours their
// mean rounded up; the last sample twice.
void DoubleRow(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t InWidth) {
  for (std::uint32_t J = 0; J + 1 < InWidth; ++J) {
    Out[2 * J] = In[J];
    Out[2 * J + 1] = static_cast<std::uint8_t>((In[J] + In[J + 1] + 1) / 2);
  }
  Out[2 * InWidth - 2] = Out[2 * InWidth - 1] = In[InWidth - 1];
}

// The row between two doubled rows P and Q of Width samples: the mean of the
// samples above and below where those were stored, of the four stored
// neighbours where they were interpolated, and above and below again in the
// last two columns.
void RowBetween(const std::uint8_t* P, const std::uint8_t* Q, std::uint8_t* Out, std::uint32_t Width) {
  for (std::uint32_t C = 0; C + 2 < Width; C += 2) {
    Out[C] = static_cast<std::uint8_t>((P[C] + Q[C] + 1) / 2);
    Out[C + 1] = static_cast<std::uint8_t>((P[C] + P[C + 2] + Q[C] + Q[C + 2] + 2) / 4);
  }
  for (std::uint32_t C = Width - 2; C < Width; ++C) Out[C] = static_cast<std::uint8_t>((P[C] + Q[C] + 1) / 2);
}

// One plane of samples, row after row.
struct TPlane {
  std::uint32_t Width = 0, Height = 0;
  std::vector<std::uint8_t> Samples;

  TPlane(std::uint32_t W, std::uint32_t H) : Width(W), Height(H), Samples(std::size_t(W) * H) {}
  std::uint8_t* Row(std::uint32_t Y) { return Samples.data() + std::size_t(Y) * Width; }
  const std::uint8_t* Row(std::uint32_t Y) const { return Samples.data() + std::size_t(Y) * Width; }
};

// Luminance and the two chroma planes at half width and height.
struct TYCCPlanes {
  TPlane Luma, C1, C2;
  TPlane* Plane(std::uint32_t Index) { return Index == 0 ? &Luma : Index == 1 ? &C1 : &C2; }
};

// The rows of a plane doubled in both directions, asked for in order; only
// two doubled rows are kept.
class TDoubledRows {
public:
  explicit TDoubledRows(const TPlane& Plane)
      : FPlane(Plane), FRows{std::vector<std::uint8_t>(2 * Plane.Width), std::vector<std::uint8_t>(2 * Plane.Width)},
        FBetween(2 * Plane.Width) {}

  const std::uint8_t* Row(std::uint32_t R) {
    const std::uint32_t K = R / 2;
    const std::uint8_t* Above = Doubled(K);
    if (R % 2 == 0 || K + 1 == FPlane.Height) return Above;
    RowBetween(Above, Doubled(K + 1), FBetween.data(), 2 * FPlane.Width);
    return FBetween.data();
  }

private:
  const std::uint8_t* Doubled(std::uint32_t K) {
    std::vector<std::uint8_t>& Slot = FRows[K % 2];
    if (FRowIn[K % 2] != K) {
      DoubleRow(FPlane.Row(K), Slot.data(), FPlane.Width);
      FRowIn[K % 2] = K;
    }
    return Slot.data();
  }

  const TPlane& FPlane;
  std::array<std::vector<std::uint8_t>, 2> FRows;
  std::array<std::uint32_t, 2> FRowIn{UINT32_MAX, UINT32_MAX};
  std::vector<std::uint8_t> FBetween;
};

TPlane Upsampled(const TPlane& Plane) {
  TPlane Out(2 * Plane.Width, 2 * Plane.Height);
  TDoubledRows Rows(Plane);
  for (std::uint32_t R = 0; R < Out.Height; ++R) std::memcpy(Out.Row(R), Rows.Row(R), Out.Width);
  return Out;
}

// An uncompressed picture: for each pair of rows, two rows of luminance and
// one row of each chroma plane at half resolution.
TYCCPlanes ReadStored(TStream& Stream, std::uint32_t Level) {
  const std::uint32_t W = LevelWidth(Level), H = LevelHeight(Level);
  TYCCPlanes P{TPlane(W, H), TPlane(W / 2, H / 2), TPlane(W / 2, H / 2)};
  for (std::uint32_t K = 0; K < H / 2; ++K) {
    Stream.ReadBuffer(P.Luma.Row(2 * K), 2 * W);
    Stream.ReadBuffer(P.C1.Row(K), W / 2);
    Stream.ReadBuffer(P.C2.Row(K), W / 2);
  }
  return P;
}

// The bits of a stream, most significant first, from its position up to its
// end; past the end it gives zeros and Ended() turns true.
class TBitSource {
public:
  explicit TBitSource(TStream& Stream) : FStream(Stream), FStart(Stream.Position()) { Fill(); }

  std::uint32_t Peek(std::uint32_t Count) const { return std::uint32_t(FWindow >> (64 - Count)); }
  void Skip(std::uint32_t Count) {
    FWindow <<= Count;
    FHeld -= Count;
    FUsed += Count;
    Fill();
  }
  bool Ended() const { return FUsed >= FRead * 8; }
  // The stream position just past the last byte taken.
  std::int64_t EndPosition() const { return FStart + std::int64_t((std::min(FUsed, FRead * 8) + 7) / 8); }

private:
  void Fill() {
    while (FHeld <= 56) {
      if (FNext == FBytes) {
        FBytes = std::size_t(std::max<std::int64_t>(FStream.Read(FBuffer.data(), std::int64_t(FBuffer.size())), 0));
        FNext = 0;
        FRead += FBytes;
        if (FBytes == 0) {  // zeros past the end, counted as held so Skip stays in range
          FHeld = 64;
          return;
        }
      }
      FWindow |= std::uint64_t(FBuffer[FNext++]) << (56 - FHeld);
      FHeld += 8;
    }
  }

  TStream& FStream;
  std::int64_t FStart;
  std::array<std::uint8_t, SectorSize> FBuffer{};
  std::size_t FNext = 0, FBytes = 0;
  std::uint64_t FRead = 0, FUsed = 0;
  std::uint64_t FWindow = 0;
  std::uint32_t FHeld = 0;
};

// The Huffman-coded residuals of 4Base or 16Base, added to the planes of the
// lower resolution made twice as large. The tables come first: a count less
// one, then per code its length less one, 16 bits of code aligned left and
// the residual as a signed byte. Rows follow, each after a sync pattern
// (23 ones and a zero) and 16 header bits: the plane (0 luminance, 2 and 3
// chroma), the row number (counted in luminance rows) and a spare bit. A row
// number equal to the height ends the resolution. Residuals missing from the
// data stay zero.
class TResidualDecoder {
public:
  TResidualDecoder(TStream& Stream, std::uint32_t TableCount) : FBits(Stream) {
    for (std::uint32_t T = 0; T < TableCount; ++T) ReadTable();
  }

  void AddTo(TYCCPlanes& Planes) {
    while (FindSync()) {
      FBits.Skip(24);
      const std::uint32_t Header = FBits.Peek(16);
      FBits.Skip(16);
      const std::uint32_t PlaneCode = Header >> 14, Row = (Header >> 1) & 0x1FFF;
      if (Row == Planes.Luma.Height) return;
      // Plane 1 is not used; a plane without a table of its own is skipped.
      const std::uint32_t Plane = PlaneCode == 0 ? 0 : PlaneCode - 1;
      if (PlaneCode == 1 || Plane >= FTables.size() || Row > Planes.Luma.Height) continue;
      TPlane& Target = *Planes.Plane(Plane);
      AddRow(FTables[Plane], Target.Row(Plane == 0 ? Row : Row / 2), Target.Width);
    }
  }

  std::int64_t EndPosition() const { return FBits.EndPosition(); }

private:
  // For each 16-bit prefix, the length and residual of its code (the first
  // of the table that matches), or 0 when none matches.
  using TTable = std::vector<std::uint16_t>;

  void ReadTable() {
    std::vector<std::array<std::uint8_t, 4>> Codes(TakeByte() + 1u);
    for (auto& Code : Codes)
      for (std::uint8_t& B : Code) B = TakeByte();
    TTable Table(0x10000, 0);
    for (auto Code = Codes.rbegin(); Code != Codes.rend(); ++Code) {
      const std::uint32_t Length = (*Code)[0] + 1u, Bits = GetUInt16BE(&(*Code)[1]);
      if (Length > 16) RaiseImageErrorFmt(gesCompression, {FormatName});
      const std::uint32_t Span = 1u << (16 - Length);
      if (Bits % Span != 0) continue;  // bits past its length: it never matches
      std::fill_n(Table.begin() + Bits, Span, std::uint16_t(Length << 8 | (*Code)[3]));
    }
    FTables.push_back(std::move(Table));
  }

  std::uint8_t TakeByte() {
    if (FBits.Ended()) RaiseImageErrorFmt(gesCompressedDataTooShort, {FormatName});
    const auto B = std::uint8_t(FBits.Peek(8));
    FBits.Skip(8);
    return B;
  }

  bool AtSync() const { return FBits.Peek(24) == 0xFFFFFE; }

  bool FindSync() {
    while (!AtSync()) {
      if (FBits.Ended()) return false;
      FBits.Skip(1);
    }
    return !FBits.Ended();
  }

  // Adds up to Count residuals to Row; stops early at a sync pattern, a bit
  // sequence no code matches, or the end of the data.
  void AddRow(const TTable& Table, std::uint8_t* Row, std::uint32_t Count) {
    for (std::uint32_t X = 0; X < Count && !AtSync() && !FBits.Ended(); ++X) {
      const std::uint16_t Entry = Table[FBits.Peek(16)];
      if (Entry == 0) return;
      const int Value = Row[X] + static_cast<std::int8_t>(Entry & 0xFF);
      Row[X] = static_cast<std::uint8_t>(std::clamp(Value, 0, 255));
      FBits.Skip(Entry >> 8);
    }
  }

  TBitSource FBits;
  std::vector<TTable> FTables;
};

// The resolution that best fits Preferred (the size shown, turned or not):
// the smallest held that covers it, else the largest held; Base for 0 x 0.
std::uint32_t ChosenLevel(const TPCDHeader& Header, TSize Preferred) {
  if (Preferred.cx <= 0 || Preferred.cy <= 0) return Base;
  const std::uint32_t Highest = std::min<std::uint32_t>(Base + Header.Resolutions, SixteenBase);
  for (std::uint32_t Level = Base16; Level < Highest; ++Level) {
    std::int64_t W = LevelWidth(Level), H = LevelHeight(Level);
    if (Header.Turned()) std::swap(W, H);
    if (W >= Preferred.cx && H >= Preferred.cy) return Level;
  }
  return Highest;
}

}  // namespace

TPCDGraphic::TPCDGraphic() : TZuridurArGraphic(FormatName) {}

bool TPCDGraphic::CanLoad(TStream& Stream) {
  std::array<std::uint8_t, ImagePackOffset + 3> Bytes;
  if (Stream.Remaining() <= HeaderSize || !PeekBytes(Stream, Bytes.data(), Bytes.size())) return false;
  return IsOverview(Bytes.data()) || IsImagePack(Bytes.data());
}

bool TPCDGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  const TPCDHeader H = ReadHeader(Stream);
  if (!H.Overview && !H.ImagePack) return false;
  TImageProperties& Info = FImageInfo;
  const std::uint32_t Resolution = H.Overview ? 0 : std::min<std::uint32_t>(FrameNumber, 5);
  Info.HasOverview = H.Overview;
  Info.Rotated = H.Turned();
  Info.ImageWidth = 192u << Resolution;
  Info.ImageHeight = 128u << Resolution;
  if (Info.Rotated) std::swap(Info.ImageWidth, Info.ImageHeight);
  Info.ColorModel = csPhotoYCC;
  Info.SampleBits = 8;
  Info.SampleCount = 3;
  Info.PixelBits = 24;
  Info.CompressionKind = Resolution <= Base ? ctNone : ctPCDHuffmann;
  Info.ImageTotal = H.ImageTotal;
  return true;
}

void TPCDGraphic::LoadImage(TStream& Stream) {
  const TPCDHeader H = ReadHeader(Stream);
  const bool Turned = H.Turned();
  StartStage(gesPreparing);
  if (H.Overview) RaiseImageErrorFmt(gesUnsupportedFeature, {gesPCDOverview, FormatName});
  const std::uint32_t Level = ChosenLevel(H, PreferredSize());
  // The properties describe the picture loaded at its stored size, whatever
  // the orientation.
  const std::uint32_t W = LevelWidth(Level), Ht = LevelHeight(Level);
  FImageInfo.ImageWidth = W;
  FImageInfo.ImageHeight = Ht;
  FImageInfo.CompressionKind = Level > Base ? ctPCDHuffmann : ctNone;
  FProgressArea = Rect(0, 0, static_cast<std::int32_t>(Turned ? Ht : W), 1);

  TColorManager& Colors = FColorEngine;
  Colors.SetSourceColorScheme(csPhotoYCC);
  Colors.SetSourceBitsPerSample(8);
  Colors.SetSourceSamplesPerPixel(3);
  Colors.SetTargetColorScheme(csBGR);
  Colors.SetTargetBitsPerSample(8);
  Colors.SetTargetSamplesPerPixel(3);
  constexpr float PhotoCDWeights[] = {0.2125f, 0.7154f, 0.0721f};
  Colors.SetYCbCrParameters(PhotoCDWeights, 2, 2);
  SetPixelFormat(pf24bit);

  // 4Base and 16Base are made from the Base picture, each step doubling it:
  // the file must hold the stored picture they start from, which bounds
  // what a short file can claim by the fixed factor of the step.
  const std::uint32_t Stored = std::min(Level, Base);
  const std::uint64_t Growth = std::uint64_t(1) << 2 * (Level - Stored);
  Stream.SetPosition(FStartPosition + StoredSector[Stored] * SectorSize);
  const std::uint64_t StoredBytes = std::uint64_t(LevelWidth(Stored)) * LevelHeight(Stored) * 3 / 2;
  SetImageSize(Turned ? Ht : W, Turned ? W : Ht, {StoredBytes * Growth, Stream.Remaining(), {Growth, 1}});
  TYCCPlanes Planes = ReadStored(Stream, Stored);

  // Residuals are added to whole planes: their rows may come in any order.
  // A file that ends before a step's tables shows the doubled picture.
  std::int64_t TableSector = FourBaseTableSector;
  for (std::uint32_t Step = Base + 1; Step <= Level; ++Step) {
    StartStage(gesUpsampling);
    Planes = {Upsampled(Planes.Luma), Upsampled(Planes.C1), Upsampled(Planes.C2)};
    const std::int64_t TableAt = FStartPosition + TableSector * SectorSize;
    if (TableSector < 0 || TableAt >= Stream.Size()) {
      TableSector = -1;
      continue;
    }
    Stream.SetPosition(TableAt);
    TResidualDecoder Residuals(Stream, Step == FourBase ? 1 : 3);
    Residuals.AddTo(Planes);
    TableSector = (Residuals.EndPosition() - 1 - FStartPosition) / SectorSize + SixteenBaseTableGap;
  }

  StartStage(gesTransfering);
  TDoubledRows C1(Planes.C1), C2(Planes.C2);
  std::vector<std::uint8_t> Turning(Turned ? std::size_t(W) * 3 : 0);
  std::vector<std::uint8_t*> Lines;
  if (Turned)
    for (std::uint32_t Y = 0; Y < W; ++Y) Lines.push_back(ScanLine(Y));
  for (std::uint32_t R = 0; R < Ht; ++R) {
    const std::array<const void*, 3> Row{Planes.Luma.Row(R), C1.Row(R), C2.Row(R)};
    const std::span<const void* const> Source(Row);
    if (!Turned) {
      Colors.ConvertRow(Source, ScanLine(R), W);
    } else {
      Colors.ConvertRow(Source, Turning.data(), W);
      // Orientation 1 turns the picture a quarter counter-clockwise: row R
      // becomes column R, its first pixel at the bottom; 3 turns it
      // clockwise: row R becomes the column R from the right, its first
      // pixel at the top.
      for (std::uint32_t X = 0; X < W; ++X) {
        const std::uint32_t Line = H.Orientation == 1 ? W - 1 - X : X;
        const std::uint32_t Column = H.Orientation == 1 ? R : Ht - 1 - R;
        std::memcpy(Lines[Line] + 3 * std::size_t(Column), &Turning[3 * std::size_t(X)], 3);
      }
    }
    RowDone(R);
  }
}
