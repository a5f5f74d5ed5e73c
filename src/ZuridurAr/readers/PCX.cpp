#include "ZuridurAr/readers/PCX.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "GraphicColor/ByteShuffle.h"
#include "GraphicCompression/RunLength.h"
#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TPCXGraphic)

namespace {

constexpr const char* FormatName = "PCX or SCR";
constexpr const char* ShortName = "PCX";

constexpr std::int64_t HeaderSize = 128;
// The marker byte 12 and 256 red, green, blue entries end an 8-bit file.
constexpr std::int64_t TrailingPaletteSize = 769;
constexpr std::uint8_t TrailingPaletteMarker = 12;

bool IsManufacturer(std::uint8_t Value) { return Value == 10 || Value == 205; }

// How the planes of a row reach the bitmap.
enum class TRowLayout {
  Packed,           // one plane of packed indices
  AssembledPlanes,  // three or four planes of one bit, one bit of a 4-bit index each
  ColorPlanes       // one plane per colour sample, interleaved to blue, green, red (alpha)
};

// The layouts read, by planes and bits per plane. Any other one would have
// the colour manager read its planes as one interleaved row (wrong
// pictures, and reads and writes beyond the row for samples above 8 bits).
std::optional<TRowLayout> RowLayout(std::uint8_t Planes, std::uint8_t Bits) {
  if (Planes == 1 && (Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8)) return TRowLayout::Packed;
  if ((Planes == 3 || Planes == 4) && Bits == 1) return TRowLayout::AssembledPlanes;
  if ((Planes == 3 || Planes == 4) && Bits == 8) return TRowLayout::ColorPlanes;
  return std::nullopt;
}

// A plane line longer than its pixels need by more than this is not padding.
constexpr std::uint64_t MaxLinePadding = 32;

// The stored lines (every plane of a row), one after another, from the
// DataSize bytes at the stream's position.
class TLineReader {
public:
  TLineReader(TStream& Stream, std::size_t LineSize, std::int64_t DataSize, bool RunLength)
      : FStream(Stream),
        FDataLeft(std::max<std::int64_t>(DataSize, 0)),
        FRunLength(RunLength),
        // A line's codes: at most two bytes for each of its bytes.
        FWindow(Stream, RunLength ? 2 * LineSize + 2 : 0),
        FLine(LineSize) {
    FDecoder.DecodeInit();
  }

  // The next line, whole; zero where the data run out.
  const std::uint8_t* Next() {
    std::fill(FLine.begin(), FLine.end(), 0);
    Read(FLine.data(), FLine.size());
    return FLine.data();
  }

  // The next line straight into Target, where the first Count of its bytes
  // go, zero where the data run out; the rest (padding) is passed over.
  void NextInto(std::uint8_t* Target, std::size_t Count) {
    std::fill(Target + Read(Target, Count), Target + Count, 0);
    Read(FLine.data(), FLine.size() - Count);
  }

private:
  // Gives the bytes written, fewer than Count where the data run out.
  std::size_t Read(std::uint8_t* Target, std::size_t Count) {
    if (FRunLength) {
      FWindow.Fill(2 * FLine.size() + 2);
      const std::uint8_t* Cursor = FWindow.Data();
      std::uint8_t* Out = Target;
      const std::int64_t InCount = std::min<std::int64_t>(FDataLeft, static_cast<std::int64_t>(FWindow.Size()));
      FDecoder.Decode(Cursor, Out, static_cast<std::int32_t>(InCount), static_cast<std::int32_t>(Count));
      FDataLeft -= Cursor - FWindow.Data();
      FWindow.ConsumeTo(Cursor);
      return FDecoder.Written();
    }
    const std::int64_t Bytes = std::min<std::int64_t>(FDataLeft, static_cast<std::int64_t>(Count));
    FStream.ReadBuffer(Target, Bytes);
    FDataLeft -= Bytes;
    return static_cast<std::size_t>(Bytes);
  }

  TStream& FStream;
  std::int64_t FDataLeft;  // the data end before an 8-bit file's palette
  const bool FRunLength;
  TPCXRLEDecoder FDecoder;
  TReadWindow FWindow;
  std::vector<std::uint8_t> FLine;
};

// Two pixels per target byte, the left one in the high nibble; plane k gives
// bit k of each index, its bytes read from the most significant bit on (with
// three planes the indices stay below 8). An odd width takes the last low
// nibble from the planes' padding bits.
void AssemblePlanes(const std::uint8_t* Line, unsigned PlaneCount, std::size_t BytesPerLine, std::uint8_t* Target,
                    std::uint32_t Width) {
  const std::size_t TargetBytes = (std::size_t(Width) * 4 + 7) / 8;
  for (std::size_t Out = 0; Out < TargetBytes; ++Out) {
    const std::size_t Column = Out / 4;                               // four target bytes per plane byte
    const unsigned Shift = 6 - 2 * static_cast<unsigned>(Out % 4);  // the plane bits of these two pixels
    unsigned Pair = 0;
    for (unsigned Plane = 0; Plane < PlaneCount; ++Plane) {
      const unsigned Bits = (Line[Plane * BytesPerLine + Column] >> Shift) & 3;
      Pair |= ((Bits >> 1) << (4 + Plane)) | ((Bits & 1) << Plane);
    }
    Target[Out] = static_cast<std::uint8_t>(Pair);
  }
}

}  // namespace

TPCXGraphic::THeader TPCXGraphic::ReadHeader(TStream& Stream) {
  std::array<std::uint8_t, HeaderSize> B;
  Stream.ReadBuffer(B.data(), HeaderSize);
  THeader H;
  H.Manufacturer = B[0];
  H.Version = B[1];
  H.Encoding = B[2];
  H.BitsPerPixel = B[3];
  H.XMin = GetUInt16LE(&B[4]);
  H.YMin = GetUInt16LE(&B[6]);
  H.XMax = GetUInt16LE(&B[8]);
  H.YMax = GetUInt16LE(&B[10]);
  H.ResolutionX = GetUInt16LE(&B[12]);
  H.ResolutionY = GetUInt16LE(&B[14]);
  std::copy_n(&B[16], H.Palette.size(), H.Palette.begin());
  H.Planes = B[65];
  H.BytesPerLine = GetUInt16LE(&B[66]);
  H.PaletteInfo = GetUInt16LE(&B[68]);
  return H;
}

TPCXGraphic::TPCXGraphic() : TZuridurArGraphic(FormatName) {}

bool TPCXGraphic::CanLoad(TStream& Stream) {
  if (Stream.Remaining() <= HeaderSize) return false;
  const std::int64_t Start = Stream.Position();
  const THeader H = ReadHeader(Stream);
  Stream.SetPosition(Start);
  const bool KnownVersion = H.Version == 0 || H.Version == 2 || H.Version == 3 || H.Version == 5;
  return IsManufacturer(H.Manufacturer) && KnownVersion && H.Encoding <= 1;
}

bool TPCXGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  const THeader H = ReadHeader(Stream);
  if (!IsManufacturer(H.Manufacturer) || H.XMax < H.XMin || H.YMax < H.YMin) return false;
  TImageProperties& Info = FImageInfo;
  Info.ImageWidth = H.XMax - H.XMin + 1u;
  Info.ImageHeight = H.YMax - H.YMin + 1u;
  Info.SampleCount = H.Planes;
  Info.SampleBits = H.BitsPerPixel;
  Info.PixelBits = static_cast<std::uint8_t>(H.Planes * H.BitsPerPixel);
  Info.AlphaPresent = H.Planes == 4 && H.BitsPerPixel == 8;
  Info.ColorModel = Info.PixelBits <= 8 ? csIndexed : Info.AlphaPresent ? csRGBA : csRGB;
  Info.CompressionKind = H.Encoding == 1 ? ctRLE : ctNone;
  Info.ResolutionX = H.ResolutionX;
  Info.ResolutionY = H.ResolutionY;
  return true;
}

HPALETTE TPCXGraphic::BuildPalette(TStream& Stream, const THeader& Header, std::int64_t DataSize) const {
  const TPixelFormat Format = PixelFormat();
  if (Header.Version == 3 && Format != pf1bit) return SystemPalette16();
  const auto FromTable = [this](const std::uint8_t* Table, std::uint32_t Count) {
    const void* Data[] = {Table};
    return FColorEngine.CreateColorPalette(Data, pfInterlaced8Triple, Count, false);
  };
  const bool Grey = Header.PaletteInfo == 2;
  switch (Format) {
    case pf1bit: return FColorEngine.CreateGrayscalePalette(false);
    case pf4bit: return Grey ? FColorEngine.CreateGrayscalePalette(false) : FromTable(Header.Palette.data(), 16);
    case pf8bit:
      // Only data long enough to end in a palette are looked at: a shorter
      // file would have us read the header or before it.
      if (DataSize >= TrailingPaletteSize) {
        std::array<std::uint8_t, TrailingPaletteSize> Trailing;
        const std::int64_t Position = Stream.Position();
        Stream.SetPosition(Stream.Size() - TrailingPaletteSize);
        Stream.ReadBuffer(Trailing.data(), TrailingPaletteSize);
        Stream.SetPosition(Position);
        if (Trailing[0] == TrailingPaletteMarker) return FromTable(&Trailing[1], 256);
      }
      return Grey ? FColorEngine.CreateGrayscalePalette(false) : nullptr;
    default: return nullptr;
  }
}

void TPCXGraphic::LoadImage(TStream& Stream) {
  StartStage(gesPreparing);
  const THeader Header = ReadHeader(Stream);
  const std::int64_t BehindHeader = Stream.Remaining();
  const TImageProperties& Info = FImageInfo;

  TColorManager& Colors = FColorEngine;
  Colors.SetSourceColorScheme(Info.ColorModel);
  Colors.SetSourceBitsPerSample(Info.SampleBits);
  Colors.SetSourceSamplesPerPixel(Info.SampleCount);
  Colors.SetTargetColorScheme(Info.ColorModel == csIndexed ? csIndexed : Info.AlphaPresent ? csBGRA : csBGR);
  Colors.SetTargetBitsPerSample(Info.PixelBits == 2 ? 4 : Info.SampleBits);  // no 2-bit bitmaps
  Colors.SetTargetSamplesPerPixel(Info.SampleCount);
  const std::optional<TRowLayout> Layout = RowLayout(Header.Planes, Header.BitsPerPixel);
  if (!Layout) RaiseImageErrorFmt(gesInvalidColorFormat, {ShortName});
  // The colour manager has no format for planes of one bit.
  SetPixelFormat(*Layout == TRowLayout::AssembledPlanes ? pf4bit : Colors.GetPixelFormat(1));
  const std::int64_t DataSize =
      PixelFormat() == pf8bit ? std::max<std::int64_t>(0, BehindHeader - TrailingPaletteSize) : BehindHeader;
  if (Info.ColorModel == csIndexed) SetPalette(BuildPalette(Stream, Header, BehindHeader));
  if (Info.AlphaPresent) SetAlphaFormat(afDefined);

  // A plane must hold a row of the picture, and pad it by no more than
  // word alignment could ask, before anything is allocated.
  const std::uint32_t Width = Info.ImageWidth, Height = Info.ImageHeight;
  const std::size_t BytesPerLine = Header.BytesPerLine;
  const std::uint64_t RowNeeds = (std::uint64_t(Width) * Header.BitsPerPixel + 7) / 8;
  if (BytesPerLine < RowNeeds || BytesPerLine > RowNeeds + MaxLinePadding)
    RaiseImageErrorFmt(gesInvalidImage, {FormatName});
  const std::size_t LineSize = std::size_t(Header.Planes) * BytesPerLine;
  const bool RunLength = Info.CompressionKind == ctRLE;
  // Indices of 1, 4 and 8 bits as stored are the bitmap's own: decoded
  // straight into its rows.
  const bool AsStored = *Layout == TRowLayout::Packed && Header.BitsPerPixel != 2;
  SetImageSize(Width, Height, {CheckedSize({Height, LineSize}), DataSize, RunLength ? RunCoding(63, 2) : StoredCoding},
               TRowFill::TopDown);

  StartStage(gesTransfering);
  TLineReader Lines(Stream, LineSize, DataSize, RunLength);
  for (std::uint32_t Y = 0; Y < Height; ++Y) {
    if (AsStored) {
      Lines.NextInto(ScanLine(Y), static_cast<std::size_t>(RowNeeds));
    } else if (const std::uint8_t* Line = Lines.Next(); *Layout == TRowLayout::AssembledPlanes) {
      AssemblePlanes(Line, Header.Planes, BytesPerLine, ScanLine(Y), Width);
    } else if (*Layout == TRowLayout::ColorPlanes) {
      InterleaveToBGR(Line, Line + BytesPerLine, Line + 2 * BytesPerLine,
                      Header.Planes == 4 ? Line + 3 * BytesPerLine : nullptr, ScanLine(Y), Width);
    } else {
      Colors.ConvertRow({Line}, ScanLine(Y), Width);
    }
    RowDone(Y);
  }
}
