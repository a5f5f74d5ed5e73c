#include "ZuridurAr/readers/RLA.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "GraphicCompression/RunLength.h"
#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TRLAGraphic)

namespace {

constexpr const char* FormatName = "RLA";
constexpr std::size_t HeaderSize = 740;
constexpr std::uint16_t Revision = 0xFFFE;
// A run-length packet repeats one byte at most 128 times.
constexpr std::uint64_t LongestRun = 128;
constexpr std::uint8_t FloatBits = 32;

// The fields read, in file order.
struct TRLAHeader {
  std::int16_t ActiveLeft = 0, ActiveRight = 0, ActiveBottom = 0, ActiveTop = 0;
  std::uint16_t Channels = 0, MatteChannels = 0, Revision = 0;
  std::string Gamma;
  std::string ChannelFormat;
  std::uint16_t ChannelBits = 0, MatteBits = 0;
};

// A text field: its bytes up to the first zero.
std::string Text(const std::uint8_t* B, std::size_t Size) {
  const auto* Chars = reinterpret_cast<const char*>(B);
  return std::string(Chars, std::find(Chars, Chars + Size, '\0'));
}

std::string Lower(std::string S) {
  for (char& C : S) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
  return S;
}

TRLAHeader DecodeHeader(const std::uint8_t* B) {
  TRLAHeader H;
  H.ActiveLeft = static_cast<std::int16_t>(GetUInt16BE(B + 8));
  H.ActiveRight = static_cast<std::int16_t>(GetUInt16BE(B + 10));
  H.ActiveBottom = static_cast<std::int16_t>(GetUInt16BE(B + 12));
  H.ActiveTop = static_cast<std::int16_t>(GetUInt16BE(B + 14));
  H.Channels = GetUInt16BE(B + 20);
  H.MatteChannels = GetUInt16BE(B + 22);
  H.Revision = GetUInt16BE(B + 26);
  H.Gamma = Text(B + 28, 16);
  H.ChannelFormat = Text(B + 580, 32);
  H.ChannelBits = GetUInt16BE(B + 658);
  H.MatteBits = GetUInt16BE(B + 662);
  return H;
}

TRLAHeader ReadHeader(TStream& Stream) {
  std::array<std::uint8_t, HeaderSize> B;
  Stream.ReadBuffer(B.data(), HeaderSize);
  return DecodeHeader(B.data());
}

// The gamma text as a number, with a point as the decimal separator
// whatever the user's locale, so that a file looks the same everywhere;
// 1.0 (none) for a text that is no number or no gamma (0 and below).
float ParseGamma(std::string_view Text) {
  const auto Blank = [](char C) { return C == ' ' || C == '\t'; };
  while (!Text.empty() && Blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && Blank(Text.back())) Text.remove_suffix(1);
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  double Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End != Text.data() + Text.size() || !std::isfinite(Value) || Value <= 0) return 1.0f;
  return static_cast<float>(Value);
}

// Bytes a channel sample takes: one up to 8 bits, two up to 16.
std::size_t SampleBytesOf(unsigned Bits) { return Bits > 8 ? 2 : 1; }

// The channels of one scanline, decoded and made 8-bit planes. Colours are
// stored multiplied by the matte (the format's convention); the bitmap holds
// them as they are seen, so they are divided by it here.
class TScanlineReader {
public:
  TScanlineReader(TStream& Stream, std::int64_t FileStart, std::uint32_t Width, const std::vector<unsigned>& Bits)
      : FStream(Stream), FFileStart(FileStart), FWidth(Width), FBits(Bits), FMatte(Bits.size() == 4) {
    std::size_t Widest = 1;
    for (std::size_t C = 0; C < Bits.size(); ++C) {
      FStored[C].resize(SampleBytesOf(Bits[C]) * Width);
      FPlanes[C].resize(Width);
      Widest = std::max(Widest, SampleBytesOf(Bits[C]));
    }
    // The most a channel row can use: a copy of one byte for every byte.
    FCoded.resize(2 * Widest * Width);
    FAsStored = !FMatte && std::all_of(Bits.begin(), Bits.end(), [](unsigned B) { return B == 8; });
  }

  // Reads the scanline at Offset (from the file's start) into the planes.
  void Read(std::uint32_t Offset) {
    const std::int64_t FileEnd = FStream.Size();
    std::int64_t Position = FFileStart + Offset;
    for (std::size_t C = 0; C < FBits.size(); ++C) {
      if (Position + 2 > FileEnd) RaiseImageErrorFmt(gesCompressedDataTooShort, {FormatName});
      FStream.SetPosition(Position);
      const std::uint16_t Count = ReadUInt16BE(FStream);
      Position += 2 + std::int64_t(Count);
      if (Position > FileEnd) RaiseImageErrorFmt(gesCompressedDataTooShort, {FormatName});
      // Bytes beyond what a row can use are passed over, not read.
      const std::size_t Used = std::min<std::size_t>(Count, FCoded.size());
      FStream.ReadBuffer(FCoded.data(), static_cast<std::int64_t>(Used));
      std::vector<std::uint8_t>& Target = FAsStored ? FPlanes[C] : FStored[C];
      std::fill(Target.begin(), Target.end(), 0);  // a row that ends early leaves zeros
      const std::uint8_t* In = FCoded.data();
      std::uint8_t* Out = Target.data();
      FDecoder.Decode(In, Out, static_cast<std::int32_t>(Used), static_cast<std::int32_t>(Target.size()));
    }
    if (!FAsStored) MakePlanes();
  }

  const void* Plane(std::size_t Channel) const { return FPlanes[Channel].data(); }

private:
  static std::uint32_t Max(unsigned Bits) { return (1u << Bits) - 1; }

  // Sample X of channel C as stored, at most the channel's maximum; two-byte
  // samples are stored as the row of their high bytes, then the row of their
  // low bytes.
  std::uint32_t Sample(std::size_t C, std::uint32_t X) const {
    const std::uint8_t* Row = FStored[C].data();
    const std::uint32_t Value = FBits[C] > 8 ? (std::uint32_t(Row[X]) << 8) | Row[FWidth + X] : Row[X];
    return std::min(Value, Max(FBits[C]));
  }

  // Straight colours reduced to 8 bits as x * 255 div maximum.
  void MakePlanes() {
    const std::uint32_t MatteMax = FMatte ? Max(FBits[3]) : 0;
    for (std::uint32_t X = 0; X < FWidth; ++X) {
      const std::uint32_t Matte = FMatte ? Sample(3, X) : 0;
      for (std::size_t C = 0; C < FBits.size(); ++C) {
        const std::uint32_t ChannelMax = Max(FBits[C]);
        std::uint32_t Value = Sample(C, X);
        // A colour over a matte of 0 is light added to what lies behind: kept.
        if (C < 3 && FMatte && Matte != 0 && Matte != MatteMax)
          Value = std::min<std::uint32_t>(ChannelMax, (Value * MatteMax + Matte / 2) / Matte);
        FPlanes[C][X] = static_cast<std::uint8_t>(Value * 255 / ChannelMax);
      }
    }
  }

  TStream& FStream;
  const std::int64_t FFileStart;
  const std::uint32_t FWidth;
  const std::vector<unsigned> FBits;
  const bool FMatte;
  bool FAsStored = false;  // 8-bit colours without matte: decoded straight into the planes
  TRLADecoder FDecoder;
  std::vector<std::uint8_t> FCoded;
  std::array<std::vector<std::uint8_t>, 4> FStored, FPlanes;
};

}  // namespace

TRLAGraphic::TRLAGraphic() : TZuridurArGraphic(FormatName) {}

bool TRLAGraphic::CanLoad(TStream& Stream) {
  std::array<std::uint8_t, HeaderSize> B;
  if (!PeekBytes(Stream, B.data(), HeaderSize)) return false;
  const TRLAHeader H = DecodeHeader(B.data());
  const std::string Format = Lower(H.ChannelFormat);
  return H.Revision == Revision && (Format == "rgb" || Format == "xyz");
}

bool TRLAGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  const TRLAHeader H = ReadHeader(Stream);
  const int Width = H.ActiveRight - H.ActiveLeft + 1;
  if (Width <= 0) return false;
  TImageProperties& P = FImageInfo;
  P.ImageOptions = {ioBigEndian};
  P.ImageWidth = static_cast<std::uint32_t>(Width);
  P.ImageHeight = static_cast<std::uint32_t>(std::abs(H.ActiveBottom - H.ActiveTop) + 1);
  P.IsBottomUp = H.ActiveBottom < H.ActiveTop;
  P.SampleCount = static_cast<std::uint8_t>(H.Channels + (H.MatteChannels == 1 ? 1 : 0));
  P.SampleBits = static_cast<std::uint8_t>(H.ChannelBits);
  P.PixelBits = static_cast<std::uint8_t>(P.SampleCount * P.SampleBits);
  P.AlphaPresent = H.MatteChannels > 0;
  P.ColorModel = Lower(H.ChannelFormat) != "rgb" ? csUnknown : P.AlphaPresent ? csRGBA : csRGB;
  P.CompressionKind = ctRLE;
  P.StoredGamma = ParseGamma(H.Gamma);
  return true;
}

void TRLAGraphic::LoadImage(TStream& Stream) {
  StartStage(gesPreparing);
  const TRLAHeader H = ReadHeader(Stream);
  TImageProperties& Info = FImageInfo;
  // Only red, green and blue (and a matte) have a picture to show.
  if (Info.ColorModel == csUnknown || H.Channels != 3)
    RaiseImageErrorFmt(gesUnsupportedFeature, {gesRLAPixelFormat, FormatName});
  std::vector<unsigned> Bits(3, H.ChannelBits);
  if (Info.AlphaPresent) Bits.push_back(H.MatteBits ? H.MatteBits : H.ChannelBits);
  for (unsigned B : Bits) {
    if (B == FloatBits) RaiseImageErrorFmt(gesUnsupportedFeature, {gesFloatingPointSamples, FormatName});
    if (B < 1 || B > 16) FColorEngine.Error(gesInvalidSampleDepth);
  }

  // Every channel is reduced to 8 bits here; the colour manager puts the
  // planes together and applies the gamma.
  TColorManager& Colors = FColorEngine;
  const std::uint8_t Planes = static_cast<std::uint8_t>(Bits.size());
  // Only the gamma option is ours: coAlpha belongs to the colour manager.
  Colors.TargetOptions.Exclude(coApplyGamma);
  Colors.SetSourceBitsPerSample(8);
  Colors.SetTargetBitsPerSample(8);
  Colors.SetSourceSamplesPerPixel(Planes);
  Colors.SetTargetSamplesPerPixel(Planes);
  Colors.SetSourceColorScheme(Info.ColorModel);
  Colors.SetTargetColorScheme(Info.AlphaPresent ? csBGRA : csBGR);
  if (Info.StoredGamma != 1.0f) {
    Colors.SetGamma(Info.StoredGamma, 2.2f);
    Colors.TargetOptions.Include(coApplyGamma);
    Info.ImageOptions.Include(ioUseGamma);
  }
  SetPixelFormat(Colors.GetPixelFormat(1));
  if (Info.AlphaPresent) SetAlphaFormat(afDefined);

  const std::uint32_t Width = Info.ImageWidth, Height = Info.ImageHeight;
  if (CheckedSize({Height, 4}) > static_cast<std::uint64_t>(Stream.Remaining()))
    RaiseImageErrorFmt(gesCompressedDataTooShort, {FormatName});
  TCardinalArray Offsets(Height);
  Stream.ReadBuffer(Offsets.data(), static_cast<std::int64_t>(Height) * 4);
  for (std::uint32_t& Offset : Offsets) Offset = GetUInt32BE(reinterpret_cast<const std::uint8_t*>(&Offset));
  std::uint64_t Stored = 0;
  for (unsigned B : Bits) Stored += CheckedSize({Width, Height, SampleBytesOf(B)});
  SetImageSize(Width, Height, {Stored, Stream.Remaining(), RunCoding(LongestRun, 2)});

  StartStage(gesTransfering);
  TScanlineReader Scanlines(Stream, FStartPosition, Width, Bits);
  std::array<const void*, 4> Sources{};
  for (std::size_t C = 0; C < Planes; ++C) Sources[C] = Scanlines.Plane(C);
  for (std::uint32_t I = 0; I < Height; ++I) {
    Scanlines.Read(Offsets[I]);
    Colors.ConvertRow(std::span<const void* const>(Sources.data(), Planes), ScanLine(Info.IsBottomUp ? Height - 1 - I : I),
                      Width);
    RowDone(I);
  }
}
