#include "ZuridurAr/readers/Targa.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "GraphicCompression/TargaRLE.h"
#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TTargaGraphic)

namespace {

constexpr const char* FormatName = "TGA";
constexpr std::size_t HeaderSize = 18;
constexpr std::uint8_t AlphaBitsMask = 0x0F, RightToLeftBit = 0x10, TopFirstBit = 0x20;
constexpr std::size_t MaxPacketPixels = 128;
constexpr std::uint32_t MaxSide = 0xFFFF;  // width and height are 16-bit fields

// The header's fields, in file order.
struct TTargaHeader {
  std::uint8_t IDLength = 0, ColorMapType = 0, ImageType = 0;
  std::uint16_t ColorMapFirst = 0, ColorMapLength = 0;
  std::uint8_t ColorMapEntrySize = 0;
  std::uint16_t XOrigin = 0, YOrigin = 0, Width = 0, Height = 0;
  std::uint8_t PixelDepth = 0, Descriptor = 0;
};

TTargaHeader DecodeHeader(const std::uint8_t* B) {
  return {B[0],           B[1],           B[2],           GetUInt16LE(B + 3), GetUInt16LE(B + 5), B[7],
          GetUInt16LE(B + 8), GetUInt16LE(B + 10), GetUInt16LE(B + 12), GetUInt16LE(B + 14), B[16], B[17]};
}

std::vector<std::uint8_t> EncodeHeader(const TTargaHeader& H) {
  std::vector<std::uint8_t> B{H.IDLength, H.ColorMapType, H.ImageType};
  PutUInt16LE(B, H.ColorMapFirst);
  PutUInt16LE(B, H.ColorMapLength);
  B.push_back(H.ColorMapEntrySize);
  PutUInt16LE(B, H.XOrigin);
  PutUInt16LE(B, H.YOrigin);
  PutUInt16LE(B, H.Width);
  PutUInt16LE(B, H.Height);
  B.push_back(H.PixelDepth);
  B.push_back(H.Descriptor);
  return B;
}

TTargaHeader ReadHeader(TStream& Stream) {
  std::uint8_t Bytes[HeaderSize];
  Stream.ReadBuffer(Bytes, HeaderSize);
  return DecodeHeader(Bytes);
}

bool IsRunLength(std::uint8_t ImageType) { return ImageType >= 9 && ImageType <= 11; }
bool HasPixelData(std::uint8_t ImageType) { return (ImageType >= 1 && ImageType <= 3) || IsRunLength(ImageType); }
bool IsGrey(std::uint8_t ImageType) { return ImageType == 3 || ImageType == 11; }
bool IsColorMapped(std::uint8_t ImageType) { return ImageType == 1 || ImageType == 9; }
bool IsKnownDepth(std::uint8_t Bits) { return Bits == 8 || Bits == 15 || Bits == 16 || Bits == 24 || Bits == 32; }
bool IsKnownEntrySize(std::uint8_t Bits) { return Bits == 15 || Bits == 16 || Bits == 24 || Bits == 32; }
// Bytes of a stored pixel or colour map entry.
std::size_t BytesOf(std::uint8_t Bits) { return (Bits + 7u) / 8; }

// Widens a 5-bit level as the bitmap's own 15-bit pixels are widened, so a
// colour looks the same from the colour map as from a pixel.
std::uint8_t Widen5(unsigned Level) { return static_cast<std::uint8_t>((Level << 3) | (Level >> 2)); }

// The colour map's entries as palette entries from the header's first entry
// index on; indices below it stay black.
HPALETTE ColorMapPalette(const TColorManager& Colors, const TTargaHeader& H, const std::vector<std::uint8_t>& Map) {
  const std::size_t EntryBytes = BytesOf(H.ColorMapEntrySize);
  const std::size_t Count = std::min<std::size_t>(std::size_t(H.ColorMapFirst) + H.ColorMapLength, MaxPaletteEntries);
  const std::size_t Skipped = std::min<std::size_t>(H.ColorMapFirst, Count);
  if (EntryBytes >= 3) {
    std::vector<std::uint8_t> Entries(Count * EntryBytes);
    std::copy_n(Map.begin(), (Count - Skipped) * EntryBytes, Entries.begin() + Skipped * EntryBytes);
    const void* const Data[] = {Entries.data()};
    return Colors.CreateColorPalette(Data, EntryBytes == 3 ? pfInterlaced8Triple : pfInterlaced8Quad,
                                     static_cast<std::uint32_t>(Count), true);
  }
  TLogPalette Log{};
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = static_cast<std::uint16_t>(Count);
  for (std::size_t I = Skipped; I < Count; ++I) {
    unsigned W = GetUInt16LE(&Map[2 * (I - Skipped)]);
    Log.palPalEntry[I] = {Widen5((W >> 10) & 31), Widen5((W >> 5) & 31), Widen5(W & 31), 0};
  }
  return CreatePalette(Log);
}

// Reads the colour map when there is one (so that the pixels follow) and
// gives the picture's palette: a grey ramp for grey pictures, the colour map
// otherwise, none without one.
HPALETTE ReadPalette(TStream& Stream, const TTargaHeader& H, const TColorManager& Colors, bool GreyAlpha) {
  std::vector<std::uint8_t> Map(H.ColorMapType == 1 ? std::size_t(H.ColorMapLength) * BytesOf(H.ColorMapEntrySize) : 0);
  Stream.ReadBuffer(Map.data(), static_cast<std::int64_t>(Map.size()));
  if (IsGrey(H.ImageType)) return GreyAlpha ? nullptr : Colors.CreateGrayscalePalette(false);
  if (H.ColorMapType != 1) return nullptr;
  if (IsKnownEntrySize(H.ColorMapEntrySize)) return ColorMapPalette(Colors, H, Map);
  // A map of entries we cannot read is harmless beside true-colour pixels,
  // but indices into it would have no colours.
  if (IsColorMapped(H.ImageType)) RaiseImageErrorFmt(gesInvalidPalette, {FormatName});
  return nullptr;
}

// The stored rows of a run-length picture, one after another. A packet may
// run on from one row into the next (writers that encode the picture as one
// stream do this): the decoder finishes it in the next row.
class TRunLengthRows {
public:
  TRunLengthRows(TStream& Stream, std::uint32_t Width, std::uint8_t PixelDepth)
      : FDecoder(PixelDepth),
        FWidth(Width),
        FPixelSize(BytesOf(PixelDepth)),
        // A row's packets: at most 1 + s bytes per pixel, and the last one
        // may be a copy of up to 128 pixels.
        FRowInput(std::size_t(Width) * (FPixelSize + 1) + MaxPacketPixels * FPixelSize + 1),
        FWindow(Stream, FRowInput),
        FRow(std::size_t(Width) * FPixelSize) {
    FDecoder.DecodeInit();
  }

  // The next stored row, Width pixels; pixels past the end of the data are 0.
  const std::uint8_t* Next() {
    Next(FRow.data());
    return FRow.data();
  }
  // The same straight into Target, which holds Width pixels.
  void Next(std::uint8_t* Target) {
    FWindow.Fill(FRowInput);
    const std::uint8_t* Cursor = FWindow.Data();
    std::uint8_t* Out = Target;
    FDecoder.Decode(Cursor, Out, static_cast<std::int32_t>(FWindow.Size()), static_cast<std::int32_t>(FWidth));
    FWindow.ConsumeTo(Cursor);
    const std::size_t Written = FDecoder.PixelsWritten() * FPixelSize;
    std::fill(Target + Written, Target + std::size_t(FWidth) * FPixelSize, 0);
  }

  // Puts the stream back just after the last packet read; pixels of a packet
  // that runs past the last row are read and dropped.
  void GiveBackUnread() {
    FWindow.Consume(std::min(FDecoder.DropCutPacket(), FWindow.Size()));
    FWindow.GiveBackUnread();
  }

private:
  TTargaRLEDecoder FDecoder;
  const std::uint32_t FWidth;
  const std::size_t FPixelSize;
  const std::size_t FRowInput;
  TReadWindow FWindow;
  std::vector<std::uint8_t> FRow;
};

using TRowWriter = std::function<void(const std::uint8_t* Stored, std::uint8_t* Target)>;

// Stored row to bitmap row, chosen once per picture: a copy, grey and alpha
// widened to BGRA, and for right-to-left files the pixels placed from the
// row's end.
TRowWriter ChooseRowWriter(std::uint32_t Width, std::size_t PixelSize, bool GreyAlpha, bool RightToLeft) {
  const std::size_t W = Width;
  const std::size_t Size = GreyAlpha ? 4 : PixelSize;  // of a bitmap pixel
  if (!GreyAlpha && !RightToLeft)
    return [Bytes = W * Size](const std::uint8_t* S, std::uint8_t* T) { std::memcpy(T, S, Bytes); };
  // Stored pixel X lands at byte First + X * Step of the bitmap row.
  const std::ptrdiff_t First = RightToLeft ? static_cast<std::ptrdiff_t>((W - 1) * Size) : 0;
  const std::ptrdiff_t Step = RightToLeft ? -static_cast<std::ptrdiff_t>(Size) : static_cast<std::ptrdiff_t>(Size);
  if (GreyAlpha)
    return [W, First, Step](const std::uint8_t* S, std::uint8_t* T) {
      std::ptrdiff_t At = First;
      for (std::size_t X = 0; X < W; ++X, S += 2, At += Step) {
        std::uint8_t* P = T + At;
        P[0] = P[1] = P[2] = S[0];
        P[3] = S[1];
      }
    };
  return [W, Size, First, Step](const std::uint8_t* S, std::uint8_t* T) {
    std::ptrdiff_t At = First;
    for (std::size_t X = 0; X < W; ++X, S += Size, At += Step) std::memcpy(T + At, S, Size);
  };
}

// ---------------------------------------------------------------------------
// Writer

// Bytes per written pixel for the bitmap's format. A pfDevice bitmap holds
// its pixels at the display's depth.
std::uint32_t WrittenBytesPerPixel(const TBitmap& Bitmap) {
  switch (Bitmap.PixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: return 1;
    case pf15bit:
    case pf16bit: return 2;
    case pf24bit: return 3;
    case pf32bit: return 4;
    default: return static_cast<std::uint32_t>(ScreenBitsPerPixel() / 8);
  }
}

// Bitmap row to written row, for the formats whose rows Targa does not store
// as they are; null where the row is written unchanged.
using TRowPacker = std::function<void(const std::uint8_t* Source, std::uint8_t* Target)>;

TRowPacker ChooseRowPacker(const TBitmap& Bitmap) {
  const std::size_t W = static_cast<std::size_t>(Bitmap.Width());
  switch (Bitmap.PixelFormat()) {
    case pf1bit:
      return [W](const std::uint8_t* S, std::uint8_t* T) {
        for (std::size_t X = 0; X < W; ++X) T[X] = (S[X / 8] >> (7 - X % 8)) & 1;
      };
    case pf4bit:
      return [W](const std::uint8_t* S, std::uint8_t* T) {
        for (std::size_t X = 0; X < W; ++X) T[X] = (X % 2 ? S[X / 2] : S[X / 2] >> 4) & 15;
      };
    case pf16bit:
      // Targa's 16-bit pixels are 5-5-5: the bitmap's 6-bit green loses its
      // lowest bit.
      return [W](const std::uint8_t* S, std::uint8_t* T) {
        for (std::size_t X = 0; X < W; ++X) {
          unsigned P = GetUInt16LE(S + 2 * X);
          unsigned Packed = ((P >> 1) & 0x7FE0) | (P & 0x1F);
          T[2 * X] = static_cast<std::uint8_t>(Packed);
          T[2 * X + 1] = static_cast<std::uint8_t>(Packed >> 8);
        }
      };
    default: break;
  }
  if (WrittenBytesPerPixel(Bitmap) == 4 && Bitmap.AlphaFormat() != afDefined)
    // The fourth byte is not alpha: whatever it holds, the file says opaque.
    return [W](const std::uint8_t* S, std::uint8_t* T) {
      std::memcpy(T, S, 4 * W);
      for (std::size_t X = 0; X < W; ++X) T[4 * X + 3] = 255;
    };
  return nullptr;
}

}  // namespace

TTargaGraphic::TTargaGraphic() : TZuridurArGraphic(FormatName) {}

bool TTargaGraphic::CanLoad(TStream& Stream) {
  std::uint8_t Bytes[HeaderSize];
  if (!PeekBytes(Stream, Bytes, HeaderSize)) return false;
  const TTargaHeader H = DecodeHeader(Bytes);
  // Targa has no signature, so the probe also asks for a usable colour map
  // entry size: files without a map that leave it at 0 are only found by
  // their extension.
  return (H.ImageType < 4 || IsRunLength(H.ImageType)) && H.ColorMapType <= 1 &&
         IsKnownEntrySize(H.ColorMapEntrySize) && IsKnownDepth(H.PixelDepth);
}

bool TTargaGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  const TTargaHeader H = ReadHeader(Stream);
  TImageProperties& P = FImageInfo;
  P.ImageWidth = H.Width;
  P.ImageHeight = H.Height;
  P.SampleBits = 8;
  switch (H.PixelDepth) {
    case 8:
      P.SampleCount = 1;
      P.ColorModel = IsGrey(H.ImageType) ? csG : csIndexed;
      break;
    case 15:
    case 16:
      if (IsGrey(H.ImageType) && H.PixelDepth == 16) {
        P.ColorModel = csGA;
        P.SampleCount = 2;
      } else {
        P.ColorModel = csRGB;
        P.SampleBits = 5;
        P.SampleCount = 3;
      }
      break;
    case 24:
      P.ColorModel = csRGB;
      P.SampleCount = 3;
      break;
    case 32:
      P.ColorModel = csRGBA;
      P.SampleCount = 4;
      break;
    default: break;
  }
  P.PixelBits = static_cast<std::uint8_t>(P.SampleCount * P.SampleBits);
  P.CompressionKind = IsRunLength(H.ImageType) ? ctRLE : ctNone;
  P.AlphaPresent = P.ColorModel == csGA || P.ColorModel == csRGBA;
  return true;
}

// The bitmap's format. Rows are copied as stored, so the colour manager only
// answers for the format and builds palettes; grey with alpha, which it
// does not take, is widened to 32 bits here.
TPixelFormat TTargaGraphic::ConfigureColors() {
  const TImageProperties& P = FImageInfo;
  if (P.ColorModel == csGA) return pf32bit;
  TColorManager& Colors = FColorEngine;
  Colors.SetSourceSamplesPerPixel(P.SampleCount);  // an unknown depth left 0: gesInvalidPixelDepth
  Colors.SetTargetSamplesPerPixel(P.SampleCount);
  Colors.SetSourceColorScheme(P.ColorModel);
  Colors.SourceOptions = {};
  Colors.SetTargetColorScheme(csBGR);
  Colors.SetSourceBitsPerSample(P.SampleBits);
  Colors.SetTargetBitsPerSample(P.SampleBits);
  return Colors.GetPixelFormat(1);
}

void TTargaGraphic::LoadImage(TStream& Stream) {
  StartStage(gesPreparing);
  const TTargaHeader H = ReadHeader(Stream);
  std::array<std::uint8_t, 255> ID;
  Stream.ReadBuffer(ID.data(), H.IDLength);

  const bool GreyAlpha = FImageInfo.ColorModel == csGA;
  SetPixelFormat(ConfigureColors());
  SetPalette(ReadPalette(Stream, H, FColorEngine, GreyAlpha));

  // Run-length packets make at most 128 pixels out of 1 + s bytes. Image
  // types without pixel data (0, and the undefined ones) have nothing to
  // fill a picture with.
  const std::size_t PixelSize = BytesOf(H.PixelDepth);
  const std::uint64_t Pixels = std::uint64_t(H.Width) * H.Height;
  const TExpansion Coding =
      IsRunLength(H.ImageType) ? RunCoding(MaxPacketPixels * PixelSize, 1 + PixelSize) : StoredCoding;
  // Pictures with pixel data have every row written, in the file's order.
  const bool TopFirst = H.Descriptor & TopFirstBit;
  const TRowFill Fill = !HasPixelData(H.ImageType) ? TRowFill::Cleared : TopFirst ? TRowFill::TopDown : TRowFill::BottomUp;
  const bool HasPixels = SetImageSize(
      H.Width, H.Height, {Pixels * PixelSize, HasPixelData(H.ImageType) ? Stream.Remaining() : 0, Coding}, Fill);

  StartStage(gesTransfering);
  const std::size_t StoredRowBytes = std::size_t(H.Width) * PixelSize;
  const bool AsStored = !GreyAlpha && !(H.Descriptor & RightToLeftBit);
  if (HasPixelData(H.ImageType) && HasPixels && AsStored && !IsRunLength(H.ImageType)) {
    // Rows as stored go straight from the file into the bitmap.
    auto Read = [&](std::uint8_t* First, std::ptrdiff_t Stride, std::int64_t Count) {
      return Stream.ReadRows(First, Stride, static_cast<std::int64_t>(StoredRowBytes), Count);
    };
    if (!ReadRowsInPlace(StoredRowBytes, !TopFirst, Read)) RaiseImageErrorFmt(gesStreamReadError, {FormatName});
  } else if (HasPixelData(H.ImageType) && HasPixels) {
    const TRowWriter WriteRow = ChooseRowWriter(H.Width, PixelSize, GreyAlpha, H.Descriptor & RightToLeftBit);
    std::optional<TRunLengthRows> Packets;
    if (IsRunLength(H.ImageType)) Packets.emplace(Stream, H.Width, H.PixelDepth);
    std::vector<std::uint8_t> Row(Packets || AsStored ? 0 : StoredRowBytes);
    for (std::uint32_t R = 0; R < H.Height; ++R) {
      std::uint8_t* Target = ScanLine(TopFirst ? R : H.Height - 1 - R);
      if (Packets && AsStored) {
        Packets->Next(Target);  // rows as stored are decoded in place
      } else if (Packets) {
        WriteRow(Packets->Next(), Target);
      } else {
        Stream.ReadBuffer(Row.data(), static_cast<std::int64_t>(Row.size()));
        WriteRow(Row.data(), Target);
      }
      RowDone(R);
    }
    if (Packets) Packets->GiveBackUnread();
  }
  if (BitsPerPixel() == 32) ChooseAlphaFormat(H.Descriptor & AlphaBitsMask);
}

// The descriptor's alpha bits say whether the fourth byte is alpha. Where it
// counts none, the bytes decide: all 0 is padding, not a picture nobody could
// see; all 255 shows the same either way.
void TTargaGraphic::ChooseAlphaFormat(bool Declared) {
  bool AllZero = true, AllOpaque = true;
  for (int Y = 0; !Declared && (AllZero || AllOpaque) && Y < Height(); ++Y) {
    const std::uint8_t* Row = ScanLine(Y);
    for (int X = 0; X < Width(); ++X) {
      AllZero = AllZero && Row[4 * X + 3] == 0;
      AllOpaque = AllOpaque && Row[4 * X + 3] == 255;
    }
  }
  SetAlphaFormat(Declared || !(AllZero || AllOpaque) ? afDefined : afIgnored);
}

// ---------------------------------------------------------------------------

void TTargaGraphic::SaveToStream(TStream& Stream) { SaveToStream(Stream, true); }

void TTargaGraphic::SaveToStream(TStream& Stream, bool Compressed) {
  FProgressArea = Rect(0, 0, Width(), 1);
  StartStage(gesPreparing);
  const std::uint32_t B = WrittenBytesPerPixel(*this);
  if (Empty()) {
    EndStage();
    return;
  }
  if (static_cast<std::uint32_t>(Width()) > MaxSide || static_cast<std::uint32_t>(Height()) > MaxSide)
    RaiseImageErrorFmt(gesImageTooLargeToSave, {Width(), Height(), FormatName});

  TTargaHeader H;
  H.ColorMapType = B == 1 ? 1 : 0;
  H.ImageType = static_cast<std::uint8_t>((B == 1 ? 1 : 2) + (Compressed ? 8 : 0));
  H.ColorMapLength = 256;
  H.ColorMapEntrySize = 24;
  H.Width = static_cast<std::uint16_t>(Width());
  H.Height = static_cast<std::uint16_t>(Height());
  H.PixelDepth = static_cast<std::uint8_t>(8 * B);
  // Eight alpha bits where the bitmap has alpha, so that no reader takes a
  // wholly transparent picture for one without alpha.
  const bool Alpha = B == 4 && AlphaFormat() == afDefined;
  H.Descriptor = static_cast<std::uint8_t>(TopFirstBit | (Alpha ? 8 : 0));
  const std::vector<std::uint8_t> Header = EncodeHeader(H);
  Stream.WriteBuffer(Header.data(), static_cast<std::int64_t>(Header.size()));
  if (B == 1) {
    const std::vector<TPaletteEntry>& Table = ColorTable();
    std::vector<std::uint8_t> Map(3 * 256);
    for (std::size_t I = 0; I < Table.size(); ++I) {
      Map[3 * I] = Table[I].peBlue;
      Map[3 * I + 1] = Table[I].peGreen;
      Map[3 * I + 2] = Table[I].peRed;
    }
    Stream.WriteBuffer(Map.data(), static_cast<std::int64_t>(Map.size()));
  }
  EndStage();

  StartStage(gesTransfering);
  const std::size_t RowBytes = std::size_t(Width()) * B;
  const TRowPacker Pack = ChooseRowPacker(*this);
  std::vector<std::uint8_t> Row(Pack ? RowBytes : 0);
  std::vector<std::uint8_t> Packed(Compressed ? std::size_t(Width()) * (B + 1) : 0);
  TTargaRLEDecoder Encoder(H.PixelDepth);
  for (int Y = 0; Y < Height(); ++Y) {
    const std::uint8_t* Pixels = ScanLine(Y);
    if (Pack) {
      Pack(Pixels, Row.data());
      Pixels = Row.data();
    }
    if (Compressed) {
      std::uint32_t Written = 0;
      Encoder.Encode(Pixels, Packed.data(), static_cast<std::uint32_t>(Width()), Written);
      Stream.WriteBuffer(Packed.data(), Written);
    } else {
      Stream.WriteBuffer(Pixels, static_cast<std::int64_t>(RowBytes));
    }
    Progress(psRunning, 0, false, FProgressArea, "");
    OffsetRect(FProgressArea, 0, 1);
  }
  EndStage();
}
