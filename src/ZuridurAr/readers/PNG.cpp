#include "ZuridurAr/readers/PNG.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include <zlib.h>

#include "GraphicCompression/PNGFilter.h"
#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TPNGGraphic)

namespace {

constexpr const char* FormatName = "PNG";
constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Chunk lengths above this are invalid in PNG.
constexpr std::uint32_t MaxChunkLength = 0x7FFFFFFF;
constexpr std::uint32_t IHDRLength = 13;
constexpr double DisplayGamma = 2.2;
// Deflate gives at most about 1032 bytes for one byte of packed data.

// What a colour type is stored as and shown as. Grey and indexed rows keep
// their depth (2 bits become 4, 16 become 8); the others become 8-bit samples.
struct TColorType {
  std::uint8_t Type;
  TColorScheme Model;   // ColorModel of the properties, and the source scheme
  std::uint8_t Samples;  // SampleCount of the properties, and the source samples
  TColorScheme Target;
  std::uint8_t TargetSamples;
  std::uint8_t Channels;  // samples stored per pixel: the filter distance in samples
  std::uint32_t Depths;   // bit d set for each accepted depth d
};

constexpr std::uint32_t Depth(int Bits) { return std::uint32_t(1) << Bits; }

constexpr TColorType ColorTypes[] = {
    {0, csG, 1, csG, 1, 1, Depth(1) | Depth(2) | Depth(4) | Depth(8) | Depth(16)},
    {2, csRGB, 3, csBGR, 3, 3, Depth(8) | Depth(16)},
    {3, csIndexed, 1, csIndexed, 1, 1, Depth(1) | Depth(2) | Depth(4) | Depth(8)},
    {4, csGA, 1, csIndexed, 1, 2, Depth(8) | Depth(16)},
    {6, csRGBA, 4, csBGRA, 4, 4, Depth(8) | Depth(16)},
};

const TColorType* FindColorType(std::uint8_t Type) {
  for (const TColorType& T : ColorTypes)
    if (T.Type == Type) return &T;
  return nullptr;
}

// One Adam7 pass: where its first pixel lies, its steps, and the Mask bits
// of the columns it fills in every eight.
struct TPass {
  std::uint32_t FirstRow, RowStep, FirstColumn, ColumnStep;
  std::uint8_t Mask;
};

constexpr TPass Adam7[] = {
    {0, 8, 0, 8, 0x80}, {0, 8, 4, 8, 0x08}, {4, 8, 0, 4, 0x88}, {0, 4, 2, 4, 0x22},
    {2, 4, 0, 2, 0xAA}, {0, 2, 1, 2, 0x55}, {1, 2, 0, 1, 0xFF},
};
// Rows that are not interlaced: one pass over every pixel.
constexpr TPass Progressive = {0, 1, 0, 1, 0xFF};

TIHDRChunk ParseIHDR(const std::vector<std::uint8_t>& Data) {
  if (Data.size() < IHDRLength) RaiseImageErrorFmt(gesInvalidImage, {FormatName});
  return {GetUInt32BE(&Data[0]), GetUInt32BE(&Data[4]), Data[8], Data[9], Data[10], Data[11], Data[12]};
}

// A 16-bit sample of bKGD or tRNS at the image's depth as a level 0..255.
std::uint8_t ColorLevel(std::uint16_t Value, std::uint8_t BitDepth) {
  return BitDepth == 16 ? static_cast<std::uint8_t>(MulDiv16(Value, 255, 65535)) : static_cast<std::uint8_t>(Value);
}

// A grey level of bKGD or tRNS scaled to 0..255; false when the depth cannot
// hold it (no pixel has it).
bool GreyLevel(std::uint16_t Level, std::uint8_t BitDepth, TColor& Color) {
  const std::uint32_t Max = (std::uint32_t(1) << std::min<std::uint8_t>(BitDepth, 16)) - 1;
  if (Max == 0 || Level > Max) return false;
  const auto Grey = static_cast<std::uint8_t>(Level * 255u / Max);
  Color = RGB(Grey, Grey, Grey);
  return true;
}

// The colour that bKGD and tRNS store for grey images (colour types 0 and 4:
// one 16-bit level) and RGB images (2 and 6: three 16-bit samples). Color
// stays as it was when Data is too short or the level out of range.
void StoredColor(const std::vector<std::uint8_t>& Data, const TIHDRChunk& Header, TColor& Color) {
  const bool Grey = Header.ColorType == 0 || Header.ColorType == 4;
  if (Grey && Data.size() >= 2) {
    GreyLevel(GetUInt16BE(&Data[0]), Header.BitDepth, Color);
  } else if (!Grey && Data.size() >= 6) {
    Color = RGB(ColorLevel(GetUInt16BE(&Data[0]), Header.BitDepth), ColorLevel(GetUInt16BE(&Data[2]), Header.BitDepth),
                ColorLevel(GetUInt16BE(&Data[4]), Header.BitDepth));
  }
}

// The tRNS colour of a grey (one level) or RGB picture as stored. Only the
// bits of the picture's depth count: a key wider than the depth is cut to it.
std::optional<TPNGKey> StoredKey(const std::vector<std::uint8_t>& Data, const TIHDRChunk& Header) {
  const std::size_t Samples = Header.ColorType == 0 ? 1 : 3;
  if (Data.size() < 2 * Samples || Header.BitDepth > 16) return std::nullopt;
  const auto Max = static_cast<std::uint16_t>((std::uint32_t(1) << Header.BitDepth) - 1);
  TPNGKey Key{};
  for (std::size_t K = 0; K < Samples; ++K) Key[K] = GetUInt16BE(&Data[2 * K]) & Max;
  return Key;
}

}  // namespace

// ---------------------------------------------------------------------------
// Transparency by a stored colour

TPNGColorKey::TPNGColorKey(const TPNGKey& Key, std::uint8_t ColorType, std::uint8_t BitDepth,
                           const TColorManager& Colors) {
  const bool Grey = ColorType == 0;
  if (BitDepth < 8) {
    FStored[0] = static_cast<std::uint8_t>(Key[0]);
  } else {
    for (std::size_t K = 0; K < (Grey ? 1u : 3u); ++K) {
      if (BitDepth == 16) {
        FStored[2 * K] = static_cast<std::uint8_t>(Key[K] >> 8);  // as stored: big-endian
        FStored[2 * K + 1] = static_cast<std::uint8_t>(Key[K]);
      } else {
        FStored[K] = static_cast<std::uint8_t>(Key[K]);
      }
    }
  }
  // Grey levels are shown through the same gamma as the grey palette of an
  // unkeyed picture.
  const bool Gamma = Colors.TargetOptions.Contains(coApplyGamma);
  for (std::size_t Level = 0; Level < FGrey.size(); ++Level)
    FGrey[Level] = Gamma ? Colors.GammaTable()[Level] : static_cast<std::uint8_t>(Level);
  switch (Grey ? BitDepth : 32 + BitDepth) {
    case 1: FWrite = &TPNGColorKey::Write<1, true>; break;
    case 2: FWrite = &TPNGColorKey::Write<2, true>; break;
    case 4: FWrite = &TPNGColorKey::Write<4, true>; break;
    case 8: FWrite = &TPNGColorKey::Write<8, true>; break;
    case 16: FWrite = &TPNGColorKey::Write<16, true>; break;
    case 40: FWrite = &TPNGColorKey::Write<8, false>; break;
    default: FWrite = &TPNGColorKey::Write<16, false>; break;
  }
}

template <int Bits, bool Grey>
bool TPNGColorKey::IsKey(const std::uint8_t* Raw, std::uint32_t K) const {
  if constexpr (Bits < 8) {
    const std::size_t Bit = std::size_t(K) * Bits;
    return ((Raw[Bit >> 3] >> (8 - Bits - (Bit & 7))) & ((1u << Bits) - 1)) == FStored[0];
  } else {
    constexpr std::size_t PixelBytes = (Grey ? 1 : 3) * Bits / 8;
    return std::memcmp(Raw + std::size_t(K) * PixelBytes, FStored.data(), PixelBytes) == 0;
  }
}

template <int Bits, bool Grey>
void TPNGColorKey::Write(const std::uint8_t* Raw, const std::uint8_t* Shown, std::uint8_t* Target,
                         std::uint32_t First, std::uint32_t Step, std::uint32_t Count) const {
  for (std::uint32_t K = 0; K < Count; ++K) {
    std::uint8_t* T = Target + 4 * (std::size_t(First) + std::size_t(K) * Step);
    if constexpr (Grey) {
      T[0] = T[1] = T[2] = FGrey[Shown[K]];
    } else {
      std::memcpy(T, Shown + 3 * std::size_t(K), 3);
    }
    T[3] = IsKey<Bits, Grey>(Raw, K) ? 0 : 255;
  }
}

// ---------------------------------------------------------------------------

bool TPNGGraphic::CanLoad(TStream& Stream) {
  std::uint8_t Head[sizeof Signature];
  return PeekBytes(Stream, Head, sizeof Head) && std::memcmp(Head, Signature, sizeof Head) == 0;
}

// ---------------------------------------------------------------------------
// Chunks

bool TPNGGraphic::IsChunk(const char (&Type)[5]) const {
  constexpr std::uint32_t IgnoreCase = 0xDFDFDFDF;
  return (GetUInt32BE(FChunk.ChunkType.data()) & IgnoreCase) ==
         (GetUInt32BE(reinterpret_cast<const std::uint8_t*>(Type)) & IgnoreCase);
}

std::uint32_t TPNGGraphic::LoadAndSwapHeader() {
  std::uint8_t Header[8];
  FSourceStream->ReadBuffer(Header, sizeof Header);
  FChunk.Length = GetUInt32BE(Header);
  std::copy(Header + 4, Header + 8, FChunk.ChunkType.begin());
  if (FChunk.Length > MaxChunkLength) RaiseImageErrorFmt(gesInvalidImage, {FormatName});
  return UpdateCRC32(0, FChunk.ChunkType.data(), 4);
}

void TPNGGraphic::ReadDataAndCheckCRC() {
  // Never more than the stream still holds: a chunk that claims to run past
  // its end then fails on the CRC read, as a truncated chunk does, without
  // its claimed length being allocated.
  FChunkData.resize(static_cast<std::size_t>(std::min<std::int64_t>(FChunk.Length, FSourceStream->Remaining())));
  FSourceStream->ReadBuffer(FChunkData.data(), static_cast<std::int64_t>(FChunkData.size()));
  const std::uint32_t Stored = ReadUInt32BE(*FSourceStream);
  FChunkCRC = UpdateCRC32(FChunkCRC, FChunkData.data(), FChunkData.size());
  if (FChunkCRC != Stored) RaiseImageErrorFmt(gesInvalidCRC, {FormatName});
}

void TPNGGraphic::SkipChunk() { FSourceStream->Seek(std::int64_t(FChunk.Length) + 4, soCurrent); }

std::uint64_t TPNGGraphic::ImageDataBytes() const {
  TStream& Stream = *FSourceStream;
  const std::int64_t Start = Stream.Position();
  std::uint64_t Total = 0;
  std::uint32_t Length = FChunk.Length;
  std::uint8_t Header[8];
  for (;;) {
    // What a chunk claims beyond the end of the stream is not there.
    const std::int64_t Held = std::min<std::int64_t>(Length, Stream.Remaining());
    Total += static_cast<std::uint64_t>(Held);
    Stream.Seek(Held, soCurrent);
    if (Stream.Remaining() < 4 + std::int64_t(sizeof Header)) break;
    Stream.Seek(4, soCurrent);  // the CRC
    Stream.ReadBuffer(Header, sizeof Header);
    if (std::memcmp(Header + 4, "IDAT", 4) != 0) break;  // image data chunks follow one another
    Length = GetUInt32BE(Header);
  }
  Stream.SetPosition(Start);
  return Total;
}

// ---------------------------------------------------------------------------
// Header

bool TPNGGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  FSourceStream = &Stream;
  std::uint8_t Head[sizeof Signature];
  if (Stream.Read(Head, sizeof Head) != sizeof Head || std::memcmp(Head, Signature, sizeof Head) != 0) return false;
  FChunkCRC = LoadAndSwapHeader();
  // A shorter IHDR chunk would leave fields unread.
  if (!IsChunk("IHDR") || FChunk.Length < IHDRLength) return false;
  FImageInfo.ImageOptions.Include(ioBigEndian);
  ReadDataAndCheckCRC();
  const TIHDRChunk Header = ParseIHDR(FChunkData);
  if (Header.Width == 0 || Header.Height == 0) return false;

  FImageInfo.ImageWidth = Header.Width;
  FImageInfo.ImageHeight = Header.Height;
  FImageInfo.CompressionKind = Header.Compression == 0 ? ctLZ77 : ctUnknown;
  FImageInfo.SampleBits = Header.BitDepth;
  const TColorType* Type = FindColorType(Header.ColorType);
  FImageInfo.ColorModel = Type ? Type->Model : csUnknown;
  FImageInfo.SampleCount = Type ? Type->Samples : 1;
  FImageInfo.PixelBits = static_cast<std::uint8_t>(FImageInfo.SampleCount * FImageInfo.SampleBits);
  FImageInfo.FilterMethod = Header.Filter;
  FImageInfo.IsInterlaced = Header.Interlace != 0;

  for (;;) {
    FChunkCRC = LoadAndSwapHeader();
    if (IsChunk("gAMA")) {
      ReadDataAndCheckCRC();
      if (FChunkData.size() >= 4) FImageInfo.StoredGamma = static_cast<float>(GetUInt32BE(FChunkData.data()) / 100000.0);
      return true;
    }
    SkipChunk();
    if (IsChunk("IEND")) return true;
  }
}

// ---------------------------------------------------------------------------
// Image

TPNGGraphic::TPNGGraphic() : TZuridurArGraphic(FormatName) {}

void TPNGGraphic::LoadImage(TStream& Stream) {
  Stream.SetPosition(FStartPosition + static_cast<std::int64_t>(sizeof Signature));
  StartStage(gesPreparing);
  FInflater.reset();
  FPaletteHandle = nullptr;
  FPaletteColors.clear();
  FFillColor = clWhite;
  FKey.reset();
  FChunkData.clear();
  // The colour manager lives as long as the reader: no load inherits the
  // gamma of the one before, and every load starts from 8-bit depths, for
  // which the gamma table of a gAMA chunk is built. coAlpha is left to the
  // colour manager, which keeps it in step with its converter.
  FColorEngine.SourceOptions.Include(coNeedByteSwap);  // 16-bit samples are big-endian
  FColorEngine.TargetOptions.Exclude(coApplyGamma);
  FColorEngine.SetSourceBitsPerSample(8);
  FColorEngine.SetTargetBitsPerSample(8);
  ReadChunks();
  FInflater->DecodeEnd();
}

void TPNGGraphic::FillRowsNotReached(std::uint32_t First, std::uint32_t Last) {
  Canvas().Lock();
  Canvas().Brush.Color = FFillColor;
  Canvas().FillRect(Rect(0, static_cast<std::int32_t>(First), Width(), static_cast<std::int32_t>(Last)));
  Canvas().Unlock();
}

// The decoder's destructor ends an inflater still open.
void TPNGGraphic::EndLoad() {
  FInflater.reset();
  FChunkData = {};
  FDataCursor = nullptr;
  FDataSize = 0;
  FPaletteHandle = nullptr;
}

void TPNGGraphic::ReadChunks() {
  FChunkCRC = LoadAndSwapHeader();
  ReadDataAndCheckCRC();
  const TIHDRChunk Header = ParseIHDR(FChunkData);
  if (FImageInfo.CompressionKind != ctLZ77)
    RaiseImageErrorFmt(gesUnsupportedFeature, {gesCompressionScheme, FormatName});
  FInflater = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, false);
  FInflater->DecodeInit();

  bool HasImageData = false;
  for (;;) {
    FChunkCRC = LoadAndSwapHeader();
    if (IsChunk("IDAT")) {
      HasImageData = true;
      LoadIDAT(Header);  // leaves the header of the next chunk in FChunk: handled below
    } else if (IsChunk("PLTE")) {
      LoadPalette(Header);
      continue;
    } else if (IsChunk("gAMA")) {
      LoadGamma();
      continue;
    } else if (IsChunk("bKGD")) {
      LoadBackgroundColor(Header);
      continue;
    } else if (IsChunk("tRNS")) {
      LoadTransparency(Header);
      continue;
    }
    SkipChunk();
    // A file must hold image data: without it there is no picture to show,
    // only the size its header claims.
    if (IsChunk("IEND")) {
      if (!HasImageData) RaiseImageErrorFmt(gesInvalidImage, {FormatName});
      return;
    }
    if (!(FChunk.ChunkType[0] & 0x20)) RaiseImageError(gesUnknownCriticalChunk);
  }
}

void TPNGGraphic::LoadPalette(const TIHDRChunk& Header) {
  if (FChunk.Length % 3 != 0) RaiseImageErrorFmt(gesInvalidPalette, {FormatName});
  ReadDataAndCheckCRC();
  if (Header.ColorType != 3) return;  // a suggested palette of a colour image: not needed
  FPixelBytes = SetupColorDepth(Header.ColorType, Header.BitDepth);
  const std::uint32_t Count = FChunk.Length / 3;
  const void* const Entries[] = {FChunkData.data()};
  FPaletteHandle = FColorEngine.CreateColorPalette(Entries, pfInterlaced8Triple, Count, false);
  FPaletteColors.resize(std::min<std::uint32_t>(Count, 256));
  for (std::size_t I = 0; I < FPaletteColors.size(); ++I)
    FPaletteColors[I] = RGB(FChunkData[3 * I], FChunkData[3 * I + 1], FChunkData[3 * I + 2]);
}

void TPNGGraphic::LoadGamma() {
  ReadDataAndCheckCRC();
  if (FChunkData.size() < 4) return;  // no gamma to take
  FColorEngine.SetGamma(static_cast<float>(GetUInt32BE(FChunkData.data()) / 100000.0), static_cast<float>(DisplayGamma));
  FColorEngine.TargetOptions.Include(coApplyGamma);
  FImageInfo.ImageOptions.Include(ioUseGamma);
}

void TPNGGraphic::LoadBackgroundColor(const TIHDRChunk& Header) {
  ReadDataAndCheckCRC();
  const std::vector<std::uint8_t>& D = FChunkData;
  switch (Header.ColorType) {
    case 0:
    case 2:
    case 4:
    case 6: StoredColor(D, Header, FFillColor); break;
    case 3:
      if (!D.empty() && D[0] < FPaletteColors.size()) FFillColor = FPaletteColors[D[0]];
      break;
  }
}

void TPNGGraphic::LoadTransparency(const TIHDRChunk& Header) {
  ReadDataAndCheckCRC();
  // Indexed images: one alpha per entry, not applied. With alpha: no effect.
  if (Header.ColorType == 0 || Header.ColorType == 2) FKey = StoredKey(FChunkData, Header);
}

std::uint32_t TPNGGraphic::SetupColorDepth(std::uint8_t ColorType, std::uint8_t BitDepth) {
  const TColorType* Type = FindColorType(ColorType);
  if (!Type || BitDepth > 16 || !(Type->Depths & Depth(BitDepth))) RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
  const bool Palette = Type->Target == csIndexed || Type->Target == csG;
  const std::uint8_t TargetBits = !Palette || ColorType == 4 || BitDepth == 16 ? 8 : BitDepth == 2 ? 4 : BitDepth;
  TColorManager& Colors = FColorEngine;
  Colors.SetSourceColorScheme(Type->Model);
  Colors.SetSourceSamplesPerPixel(Type->Samples);
  Colors.SetSourceBitsPerSample(BitDepth);
  Colors.SetTargetColorScheme(Type->Target);
  Colors.SetTargetSamplesPerPixel(Type->TargetSamples);
  Colors.SetTargetBitsPerSample(TargetBits);
  SetPixelFormat(Colors.GetPixelFormat(1));
  if (ColorType == 0 || ColorType == 4) FPaletteHandle = Colors.CreateGrayscalePalette(false);
  if (Type->Target == csBGRA) SetAlphaFormat(afDefined);  // the platform shows the fourth byte only when told
  return std::max<std::uint32_t>(1, Type->Channels * BitDepth / 8u);
}

// A keyed picture is shown in 32 bits with alpha; grey rows go through 8-bit
// levels to the grey that the palette of an unkeyed picture would give.
TPNGColorKey TPNGGraphic::SetupColorKey(const TIHDRChunk& Header) {
  if (Header.ColorType == 0) FColorEngine.SetTargetBitsPerSample(8);
  FPaletteHandle = nullptr;
  SetPixelFormat(pf32bit);
  SetAlphaFormat(afDefined);
  return TPNGColorKey(*FKey, Header.ColorType, Header.BitDepth, FColorEngine);
}

// ---------------------------------------------------------------------------
// Image data

void TPNGGraphic::LoadIDAT(const TIHDRChunk& Header) {
  StartStage(gesTransfering);
  if (PixelFormat() == pfDevice) FPixelBytes = SetupColorDepth(Header.ColorType, Header.BitDepth);
  std::optional<TPNGColorKey> Key;
  if (FKey && (Header.ColorType == 0 || Header.ColorType == 2)) Key.emplace(SetupColorKey(Header));
  const std::uint32_t Samples = Header.BitDepth == 16 ? FPixelBytes / 2 : FPixelBytes;
  const std::uint32_t Width = Header.Width, Height = Header.Height;
  const bool Interlaced = Header.Interlace == 1;
  const std::span<const TPass> Passes = Interlaced ? std::span<const TPass>(Adam7) : std::span<const TPass>(&Progressive, 1);

  // Bytes of a stored row of Count pixels, without the filter type byte.
  auto RowBytes = [&](std::uint32_t Count) {
    return CheckedSize({(std::uint64_t(Count) * Header.BitDepth + 7) / 8, Samples});
  };
  auto PassWidth = [&](const TPass& Pass) {
    return static_cast<std::uint32_t>((std::uint64_t(Width) - Pass.FirstColumn + Pass.ColumnStep - 1) / Pass.ColumnStep);
  };
  // The image data cannot inflate to more than its own chunks times
  // deflate's best ratio; other chunks behind it do not count.
  std::uint64_t Stored = 0;
  for (const TPass& Pass : Passes)
    if (Pass.FirstColumn < Width && Pass.FirstRow < Height)
      Stored += CheckedSize({(std::uint64_t(Height) - Pass.FirstRow + Pass.RowStep - 1) / Pass.RowStep,
                             RowBytes(PassWidth(Pass)) + 1});
  if (FPaletteHandle) SetPalette(FPaletteHandle);
  // A progressive picture comes in whole rows from the top: only the rows
  // its data never reach take the background, when the load ends, so that
  // nothing is written twice and a stopped load stops at its next row.
  // Interlaced passes write parts of rows over the background.
  SetImageSize(Width, Height, {Stored, static_cast<std::int64_t>(ImageDataBytes()), DeflateCoding},
               Interlaced ? TRowFill::Cleared : TRowFill::TopDown);
  if (Interlaced) FillRowsNotReached(0, Height);

  const std::size_t FullRow = RowBytes(Width) + 1;
  std::vector<std::uint8_t> Buffers[2] = {std::vector<std::uint8_t>(FullRow), std::vector<std::uint8_t>(FullRow)};
  std::vector<std::uint8_t> Shown(Key ? FColorEngine.TargetRowBytes(Width) : 0);  // a keyed row as converted
  int Current = 1;  // rows alternate between the buffers; the other one holds the row above
  for (const TPass& Pass : Passes) {
    if (Pass.FirstColumn >= Width) continue;
    const std::size_t Bytes = RowBytes(PassWidth(Pass));
    std::fill_n(Buffers[1 - Current].begin(), Bytes + 1, 0);  // the first row of a pass is filtered against zeros
    for (std::uint32_t Y = Pass.FirstRow; Y < Height; Y += Pass.RowStep) {
      std::uint8_t* Row = Buffers[Current].data();
      ReadRow(Row, Bytes + 1);
      ApplyFilter(Row[0], Row + 1, Buffers[1 - Current].data() + 1, Row + 1, FPixelBytes, Bytes);
      if (Key) {
        const std::uint32_t Count = PassWidth(Pass);
        FColorEngine.ConvertRow({Row + 1}, Shown.data(), Count);
        Key->WriteRow(Row + 1, Shown.data(), ScanLine(Y), Pass.FirstColumn, Pass.ColumnStep, Count);
      } else {
        FColorEngine.ConvertRow({Row + 1}, ScanLine(Y), Width, Pass.Mask);
      }
      Current = 1 - Current;
      // Progress follows the last pass, the one that fills every row it reaches.
      if (!Interlaced)
        RowDone(Y);
      else if (&Pass == &Passes.back())
        RowDone(static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(Y) + Pass.RowStep, Height)));
    }
  }

  // Image data after the last row is read and checked, not used.
  while (IsChunk("IDAT")) {
    ReadDataAndCheckCRC();
    FChunkCRC = LoadAndSwapHeader();
  }
}

void TPNGGraphic::ReadRow(std::uint8_t* Row, std::size_t Bytes) {
  TLZ77Decoder& Inflater = *FInflater;
  std::uint8_t* Out = Row;
  std::size_t Pending = Bytes;
  while (Pending > 0) {
    std::size_t Left = FDataCursor ? static_cast<std::size_t>(FChunkData.data() + FDataSize - FDataCursor) : 0;
    while (Left == 0 && IsChunk("IDAT")) {  // empty IDAT chunks are passed over
      ReadDataAndCheckCRC();
      FDataCursor = FChunkData.data();
      Left = FDataSize = FChunkData.size();
      FChunkCRC = LoadAndSwapHeader();  // the next header is read ahead
    }
    const std::uint8_t* InBefore = FDataCursor;
    const std::uint8_t* OutBefore = Out;
    // Chunks are at most 2^31 - 1 bytes; rows may be longer and are inflated
    // in parts. Without data left the inflater may still hold some of what
    // it was given before.
    const auto InCount = static_cast<std::int32_t>(Left);
    const auto OutCount = static_cast<std::int32_t>(std::min<std::size_t>(Pending, std::numeric_limits<std::int32_t>::max()));
    Inflater.Decode(FDataCursor, Out, InCount, OutCount);
    Pending = Bytes - static_cast<std::size_t>(Out - Row);
    if (Inflater.FInflateResult == Z_STREAM_END) {
      if (Pending != 0) RaiseImageErrorFmt(gesCompressedDataTooShort, {FormatName});
      if (Inflater.GetAvailableInput() != 0) RaiseImageErrorFmt(gesExtraCompressedData, {FormatName});
      return;
    }
    if (Inflater.FInflateResult != Z_OK) RaiseImageErrorFmt(gesCompression, {FormatName});
    if (FDataCursor == InBefore && Out == OutBefore) {
      if (Left == 0) return;  // the image data end early: the row keeps what it had
      // A call that neither took nor gave a byte would be repeated for ever.
      RaiseImageErrorFmt(gesCompression, {FormatName});
    }
  }
}

void TPNGGraphic::ApplyFilter(std::uint8_t Filter, const std::uint8_t* Source, const std::uint8_t* Previous,
                              std::uint8_t* Target, std::size_t PixelBytes, std::size_t RowBytes) {
  if (Source != Target) std::memmove(Target, Source, RowBytes);
  UnfilterRow(Filter, Target, Previous, PixelBytes, RowBytes);
}
