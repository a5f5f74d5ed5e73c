#include "ZuridurAr/readers/PSD.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "GraphicCompression/RunLength.h"
#include "GraphicStrings.h"
#include "ZuridurAr/PackedStretch.h"

DEFINE_GRAPHIC_CLASS(TPSDGraphic)

namespace {

constexpr const char* FormatName = "PSD or PDD";
constexpr std::size_t HeaderSize = 26;
constexpr std::uint16_t LargeDocument = 2;  // the version of psb files
constexpr std::size_t PaletteBytes = 768;   // 256 red levels, then 256 green, then 256 blue

enum TCompressionWord : std::uint16_t { RawData, PackBitsData, DeflateData, PredictedDeflateData };
enum TColorModeWord : std::uint16_t { BitmapMode = 0, IndexedMode = 2, CMYKMode = 4 };

// The header's fields, in file order.
struct TPSDHeader {
  std::array<std::uint8_t, 4> Signature{};
  std::uint16_t Version = 0, Channels = 0;
  std::uint32_t Height = 0, Width = 0;
  std::uint16_t Depth = 0, Mode = 0;
};

TPSDHeader DecodeHeader(const std::uint8_t* B) {
  TPSDHeader H;
  std::copy_n(B, 4, H.Signature.begin());
  H.Version = GetUInt16BE(B + 4);
  H.Channels = GetUInt16BE(B + 12);
  H.Height = GetUInt32BE(B + 14);
  H.Width = GetUInt32BE(B + 18);
  H.Depth = GetUInt16BE(B + 22);
  H.Mode = GetUInt16BE(B + 24);
  return H;
}

TPSDHeader ReadHeader(TStream& Stream) {
  std::uint8_t Bytes[HeaderSize];
  Stream.ReadBuffer(Bytes, HeaderSize);
  return DecodeHeader(Bytes);
}

bool IsLarge(const TPSDHeader& H) { return H.Version == LargeDocument; }

constexpr std::uint32_t Depth(int Bits) { return std::uint32_t(1) << Bits; }

// What a colour mode is read as and shown as.
struct TColorMode {
  std::uint16_t Mode;
  TColorScheme Model;    // ColorModel of the properties and the source scheme
  TColorScheme Target;
  std::uint8_t Planes;   // channels read: the first one of grey and indexed documents
  std::uint32_t Depths;  // bit d set for each accepted depth d
};

constexpr std::uint32_t GreyDepths = Depth(1) | Depth(8) | Depth(16), ColorDepths = Depth(8) | Depth(16);

constexpr TColorMode ColorModes[] = {
    {BitmapMode, csG, csG, 1, Depth(1)},
    {1, csG, csG, 1, GreyDepths},
    {IndexedMode, csIndexed, csIndexed, 1, Depth(8)},
    {3, csRGB, csBGR, 3, ColorDepths},
    {CMYKMode, csCMYK, csBGR, 4, ColorDepths},
    {7, csRGB, csBGR, 3, ColorDepths},  // multichannel: its first planes as red, green, blue
    {8, csG, csG, 1, GreyDepths},       // duotone: the inks are not applied
    {9, csCIELab, csBGR, 3, ColorDepths},
};

const TColorMode* FindColorMode(std::uint16_t Mode) {
  for (const TColorMode& M : ColorModes)
    if (M.Mode == Mode) return &M;
  return nullptr;
}

// How one document is read: the mode's layout, with alpha from a fourth
// plane of RGB and multichannel documents.
struct TLayout {
  TColorScheme Source, Target;
  std::uint8_t Planes, TargetSamples;
};

TLayout LayoutOf(const TColorMode& Mode, std::uint16_t Channels) {
  if (Mode.Model == csRGB && Channels >= 4) return {csRGBA, csBGRA, 4, 4};
  return {Mode.Model, Mode.Target, Mode.Planes, static_cast<std::uint8_t>(Mode.Target == csBGR ? 3 : 1)};
}

std::uint64_t ReadLength(TStream& Stream, bool Wide) {
  const std::uint64_t High = Wide ? ReadUInt32BE(Stream) : 0;
  return (High << 32) | ReadUInt32BE(Stream);
}

// Passes over Length bytes; a block longer than the stream leaves it at its
// end, where the next read fails.
void Skip(TStream& Stream, std::uint64_t Length) {
  Stream.Seek(static_cast<std::int64_t>(std::min<std::uint64_t>(Length, Stream.Remaining())), soCurrent);
}

void SkipBlock(TStream& Stream, bool Wide) { Skip(Stream, ReadLength(Stream, Wide)); }

// Reads Count bytes, or as many as the stream holds with the rest zero.
void ReadHeld(TStream& Stream, std::uint8_t* Target, std::size_t Count) {
  const auto Got = static_cast<std::size_t>(std::max<std::int64_t>(Stream.Read(Target, static_cast<std::int64_t>(Count)), 0));
  std::memset(Target + Got, 0, Count - Got);
}

// Undoes horizontal prediction over a row of Width samples of 8 or 16 bits
// (big-endian): each sample was stored as its difference from the one before.
void UndoPrediction(std::uint8_t* Row, std::uint32_t Width, std::uint16_t Bits) {
  if (Width < 2) return;
  if (Bits == 8) UndoHorizontalDiff1(Row, Width - 1);
  if (Bits != 16) return;
  for (std::size_t I = 2; I < 2 * std::size_t(Width); I += 2) {
    const auto Value = static_cast<std::uint16_t>(GetUInt16BE(Row + I) + GetUInt16BE(Row + I - 2));
    Row[I] = static_cast<std::uint8_t>(Value >> 8);
    Row[I + 1] = static_cast<std::uint8_t>(Value);
  }
}

// ---------------------------------------------------------------------------
// The stored rows of the planes a document shows, asked for in the order
// they are converted: row 0 of each plane in turn, then row 1 of each, and
// so on. Bytes the file does not hold are 0.

class TPlaneRows {
public:
  virtual ~TPlaneRows() = default;
  // Work done once before the first row.
  virtual void Load() {}
  virtual void Read(std::uint32_t Plane, std::uint32_t Row, std::uint8_t* Target) = 0;
};

// Planes stored as they are, one after another: a row is read where it lies.
class TStoredRows final : public TPlaneRows {
public:
  TStoredRows(TStream& Stream, std::uint32_t Height, std::size_t RowBytes)
      : FStream(Stream), FStart(static_cast<std::uint64_t>(Stream.Position())), FHeight(Height), FRowBytes(RowBytes) {}

  void Read(std::uint32_t Plane, std::uint32_t Row, std::uint8_t* Target) override {
    FStream.SetPosition(static_cast<std::int64_t>(FStart + (std::uint64_t(Plane) * FHeight + Row) * FRowBytes));
    ReadHeld(FStream, Target, FRowBytes);
  }

private:
  TStream& FStream;
  const std::uint64_t FStart;
  const std::uint32_t FHeight;
  const std::size_t FRowBytes;
};

// PackBits: a table of the packed size of every row, channel after channel
// (2 bytes each, 4 in large documents), then the packed rows in the same
// order. Each plane keeps the position of its next row.
class TPackBitsRows final : public TPlaneRows {
public:
  // Reads the table at the stream's position (the caller has checked that
  // the stream holds it).
  TPackBitsRows(TStream& Stream, std::uint32_t Channels, std::uint32_t Planes, std::uint32_t Height, bool Large,
                std::size_t RowBytes)
      : FStream(Stream),
        FHeight(Height),
        FCountBytes(Large ? 4 : 2),
        FRowBytes(RowBytes),
        FCounts(std::size_t(Planes) * Height * FCountBytes),
        // One byte of header for every byte of data is the costliest packing
        // of a row; bytes beyond that are never reached.
        FPacked(2 * RowBytes + 2),
        FNext(Planes) {
    FStream.ReadBuffer(FCounts.data(), static_cast<std::int64_t>(FCounts.size()));
    const auto End = static_cast<std::uint64_t>(FStream.Size());
    // Positions past the end are all alike: reads there give nothing.
    std::uint64_t At = std::min(End, static_cast<std::uint64_t>(FStream.Position()) +
                                         std::uint64_t(Channels - Planes) * Height * FCountBytes);
    for (std::uint32_t P = 0; P < Planes; ++P) {
      FNext[P] = At;
      for (std::uint32_t Y = 0; Y < Height; ++Y) At = std::min(End, At + CountOf(P, Y));
    }
  }

  void Read(std::uint32_t Plane, std::uint32_t Row, std::uint8_t* Target) override {
    const std::uint64_t Count = CountOf(Plane, Row);
    FStream.SetPosition(static_cast<std::int64_t>(FNext[Plane]));
    FNext[Plane] = std::min(static_cast<std::uint64_t>(FStream.Size()), FNext[Plane] + Count);
    const auto Got = std::max<std::int64_t>(
        FStream.Read(FPacked.data(), static_cast<std::int64_t>(std::min<std::uint64_t>(Count, FPacked.size()))), 0);
    std::memset(Target, 0, FRowBytes);
    const std::uint8_t* In = FPacked.data();
    FDecoder.Decode(In, Target, static_cast<std::int32_t>(Got), static_cast<std::int32_t>(FRowBytes));
  }

private:
  std::uint32_t CountOf(std::uint32_t Plane, std::uint32_t Row) const {
    const std::uint8_t* P = &FCounts[(std::size_t(Plane) * FHeight + Row) * FCountBytes];
    return FCountBytes == 4 ? GetUInt32BE(P) : GetUInt16BE(P);
  }

  TStream& FStream;
  TPackbitsRLEDecoder FDecoder;
  const std::uint32_t FHeight;
  const std::size_t FCountBytes, FRowBytes;
  std::vector<std::uint8_t> FCounts;  // of the planes read, as stored
  std::vector<std::uint8_t> FPacked;
  std::vector<std::uint64_t> FNext;
};

// Deflate: the rows of every channel, one after another, in one zlib stream
// or in a stream of each channel's own, with or without horizontal
// prediction. The inflater runs once through the planes before the last and
// is copied where each plane starts (a stream that ends with its plane is
// followed by the next plane's); the planes are then inflated side by side,
// a row of each at a time.
class TDeflateRows final : public TPlaneRows {
public:
  TDeflateRows(TStream& Stream, std::uint32_t Planes, std::uint32_t Width, std::uint32_t Height, std::uint16_t Bits,
               std::size_t RowBytes, bool Predicted)
      : FStream(Stream),
        FPlaneCount(Planes),
        FWidth(Width),
        FBits(Bits),
        FRowBytes(RowBytes),
        FPlaneBytes(std::size_t(Height) * RowBytes),  // the caller has checked the planes' size
        FPredicted(Predicted) {}

  void Load() override {
    FPlanes.reserve(FPlaneCount);
    FPlanes.emplace_back(FStream, FStream.Position(), FStream.Size(), TPacking::Deflate, FormatName);
    for (std::uint32_t P = 1; P < FPlaneCount; ++P) {
      TPackedStretch Walk(FPlanes.back());
      if (Walk.Read(nullptr, FPlaneBytes) == FPlaneBytes && Walk.StreamEnded())
        FPlanes.emplace_back(FStream, Walk.Position(), FStream.Size(), TPacking::Deflate, FormatName);
      else
        FPlanes.push_back(Walk);
    }
  }

  void Read(std::uint32_t Plane, std::uint32_t, std::uint8_t* Target) override {
    const std::size_t Got = FPlanes[Plane].Read(Target, FRowBytes);
    std::memset(Target + Got, 0, FRowBytes - Got);  // a stream that ends early leaves the rest of the rows 0
    if (FPredicted) UndoPrediction(Target, FWidth, FBits);
  }

private:
  TStream& FStream;
  const std::uint32_t FPlaneCount, FWidth;
  const std::uint16_t FBits;
  const std::size_t FRowBytes;
  const std::size_t FPlaneBytes;
  const bool FPredicted;
  std::vector<TPackedStretch> FPlanes;  // each where its next row starts
};

}  // namespace

TPSDGraphic::TPSDGraphic() : TZuridurArGraphic(FormatName) {}

bool TPSDGraphic::CanLoad(TStream& Stream) {
  std::uint8_t Head[HeaderSize];
  if (!PeekBytes(Stream, Head, HeaderSize)) return false;
  const TPSDHeader H = DecodeHeader(Head);
  auto Upper = [](std::uint8_t C) { return C >= 'a' && C <= 'z' ? C - ('a' - 'A') : C; };
  return std::equal(H.Signature.begin(), H.Signature.end(), "8BPS", [&](std::uint8_t C, char S) { return Upper(C) == S; }) &&
         (H.Version == 1 || H.Version == LargeDocument);
}

bool TPSDGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  const TPSDHeader H = ReadHeader(Stream);
  if (std::memcmp(H.Signature.data(), "8BPS", 4) != 0) return false;
  TImageProperties& P = FImageInfo;
  P.FormatVersion = H.Version;
  P.ImageOptions.Include(ioBigEndian);
  P.ImageWidth = H.Width;
  P.ImageHeight = H.Height;
  P.ChannelCount = static_cast<std::uint8_t>(H.Channels);
  P.SampleCount = static_cast<std::uint8_t>(std::min<std::uint16_t>(H.Channels, 4));
  P.SampleBits = static_cast<std::uint8_t>(H.Depth);
  P.PixelBits = static_cast<std::uint8_t>(P.SampleCount * P.SampleBits);
  const TColorMode* Mode = FindColorMode(H.Mode);
  P.ColorModel = Mode ? LayoutOf(*Mode, H.Channels).Source : csUnknown;
  P.AlphaPresent = P.ColorModel == csRGBA;
  if (H.Mode == BitmapMode) P.ImageOptions.Include(ioMinIsWhite);
  SkipBlock(Stream, false);  // colour mode data
  SkipBlock(Stream, false);  // image resources
  SkipBlock(Stream, IsLarge(H));  // layers and masks
  const std::uint16_t Compression = ReadUInt16BE(Stream);
  P.CompressionKind = Compression == RawData        ? ctNone
                      : Compression == PackBitsData ? ctPackedBits
                      : Compression <= PredictedDeflateData ? ctLZ77
                                                            : ctUnknown;
  return true;
}

void TPSDGraphic::LoadImage(TStream& Stream) {
  StartStage(gesPreparing);
  const TPSDHeader H = ReadHeader(Stream);
  const TColorMode* Mode = FindColorMode(H.Mode);
  if (!Mode) RaiseImageErrorFmt(gesUnsupportedFeature, {gesPSDColorMode, FormatName});
  if (H.Depth == 32) RaiseImageErrorFmt(gesUnsupportedFeature, {gesFloatingPointSamples, FormatName});
  if (H.Depth > 16 || !(Mode->Depths & Depth(H.Depth))) RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
  if (H.Channels < Mode->Planes) FColorEngine.Error(gesInvalidPixelDepth);
  const TLayout Layout = LayoutOf(*Mode, H.Channels);

  TColorManager& Colors = FColorEngine;
  Colors.SourceOptions.Include(coNeedByteSwap);  // 16-bit samples are big-endian
  for (TConvertOption Lab : {coLabByteRange, coLabChromaOffset}) {
    if (Layout.Source == csCIELab)
      Colors.SourceOptions.Include(Lab);  // L* as 0..255, a* and b* around 128
    else
      Colors.SourceOptions.Exclude(Lab);
  }
  Colors.TargetOptions.Exclude(coApplyGamma);
  Colors.SetSourceColorScheme(Layout.Source);
  Colors.SetSourceSamplesPerPixel(Layout.Planes == 1 ? 1 : Layout.Planes);
  Colors.SetSourceBitsPerSample(static_cast<std::uint8_t>(H.Depth));
  Colors.SetTargetColorScheme(Layout.Target);
  Colors.SetTargetSamplesPerPixel(Layout.TargetSamples);
  Colors.SetTargetBitsPerSample(static_cast<std::uint8_t>(H.Depth == 16 ? 8 : H.Depth));
  SetPixelFormat(Colors.GetPixelFormat(1));
  if (Layout.Target == csBGRA) SetAlphaFormat(afDefined);

  // The colour mode data: the palette of indexed documents, planar, of
  // which the first 256 entries are kept; skipped for the other modes.
  const std::uint32_t ModeDataLength = ReadUInt32BE(Stream);
  std::vector<std::uint8_t> Table(Layout.Source == csIndexed ? std::min<std::size_t>(ModeDataLength, PaletteBytes) : 0);
  Stream.ReadBuffer(Table.data(), static_cast<std::int64_t>(Table.size()));
  Skip(Stream, ModeDataLength - Table.size());
  if (Layout.Source == csIndexed) {
    const std::size_t Count = Table.size() / 3;
    const void* const Planes[] = {Table.data(), Table.data() + Count, Table.data() + 2 * Count};
    SetPalette(Colors.CreateColorPalette(Planes, pfPlane8Triple, static_cast<std::uint32_t>(Count), false));
  } else if (Layout.Source == csG) {
    SetPalette(Colors.CreateGrayscalePalette(FImageInfo.ImageOptions.Contains(ioMinIsWhite)));
  }
  SkipBlock(Stream, false);
  SkipBlock(Stream, IsLarge(H));
  const std::uint16_t Compression = ReadUInt16BE(Stream);
  if (Compression > PredictedDeflateData) RaiseImageErrorFmt(gesUnsupportedFeature, {gesCompressionScheme, FormatName});

  // The decoders count bytes in 32 bits.
  const std::size_t RowBytes = CheckedSize({(std::uint64_t(H.Width) * H.Depth + 7) / 8});
  if (RowBytes > std::size_t(std::numeric_limits<std::int32_t>::max() / 2))
    RaiseImageErrorFmt(gesInvalidImage, {FormatName});
  const std::uint64_t Stored = CheckedSize({Layout.Planes, H.Height, RowBytes});
  std::int64_t DataBytes = Stream.Remaining();
  TExpansion Coding = StoredCoding;
  if (Compression == PackBitsData) {
    DataBytes -= static_cast<std::int64_t>(CheckedSize({H.Channels, H.Height, IsLarge(H) ? 4u : 2u}));
    Coding = RunCoding(128, 2);
  } else if (Compression != RawData) {
    Coding = DeflateCoding;
  }
  SetImageSize(H.Width, H.Height, {Stored, DataBytes, Coding});
  if (Stored == 0) return;

  std::unique_ptr<TPlaneRows> Rows;
  if (Compression == RawData)
    Rows = std::make_unique<TStoredRows>(Stream, H.Height, RowBytes);
  else if (Compression == PackBitsData)
    Rows = std::make_unique<TPackBitsRows>(Stream, H.Channels, Layout.Planes, H.Height, IsLarge(H), RowBytes);
  else
    Rows = std::make_unique<TDeflateRows>(Stream, Layout.Planes, H.Width, H.Height, H.Depth, RowBytes,
                                          Compression == PredictedDeflateData);
  StartStage(gesLoadingData);
  Rows->Load();

  StartStage(gesTransfering);
  std::vector<std::uint8_t> Planes(Layout.Planes * RowBytes);
  std::array<const void*, 4> Source{};
  for (std::size_t P = 0; P < Layout.Planes; ++P) Source[P] = &Planes[P * RowBytes];
  for (std::uint32_t Y = 0; Y < H.Height; ++Y) {
    for (std::uint32_t P = 0; P < Layout.Planes; ++P) Rows->Read(P, Y, &Planes[P * RowBytes]);
    // Photoshop stores CMYK inks as 255 for none (65535 at 16 bits).
    if (H.Mode == CMYKMode)
      for (std::uint8_t& B : Planes) B = static_cast<std::uint8_t>(~B);
    Colors.ConvertRow(std::span<const void* const>(Source.data(), Layout.Planes), ScanLine(Y), H.Width);
    RowDone(Y);
  }
}
