// Device-independent bitmaps. Supported:
//   headers: core (12 bytes, OS/2 1.x, 3-byte colour entries), OS/2 2.x (16
//     to 64 bytes; fields beyond the stored size read as 0), info (40), the
//     52- and 56-byte forms with the masks inside, V4 (108) and V5 (124);
//   depths 1, 2, 4, 8 (colour table, possibly shorter than the depth
//     allows), 16, 24 and 32;
//   BI_RGB, BI_RLE8, BI_RLE4 (DIBRLE.cpp), BI_BITFIELDS and
//     BI_ALPHABITFIELDS with any contiguous masks; bottom-up and top-down.
// The bitmap keeps the file's own layout where TBitmap has it: 2 bits widen
// to pf4bit; 16-bit 5-5-5 is pf15bit and 5-6-5 pf16bit; 32-bit BI_RGB is
// pf32bit with the fourth byte ignored; other masks give pf24bit, or pf32bit
// with real alpha when there is an alpha mask.
#include "platform/DIB.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <vector>

#include "GraphicStrings.h"
#include "platform/ByteOrder.h"
#include "platform/DataBound.h"

namespace {

enum class THeaderKind { Unknown, Core, OS2, Windows };

THeaderKind KindOf(std::uint32_t Size) {
  switch (Size) {
    case 12: return THeaderKind::Core;
    case 40:
    case 52:
    case 56:
    case 108:
    case 124: return THeaderKind::Windows;
    default: return Size >= 16 && Size <= 64 ? THeaderKind::OS2 : THeaderKind::Unknown;
  }
}

constexpr std::array<std::uint32_t, 4> Masks555{0x7C00, 0x03E0, 0x001F, 0};
constexpr std::array<std::uint32_t, 4> Masks565{0xF800, 0x07E0, 0x001F, 0};
constexpr std::array<std::uint32_t, 4> Masks888{0xFF0000, 0x00FF00, 0x0000FF, 0};
constexpr std::array<std::uint32_t, 4> Masks8888{0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};

bool Contiguous(std::uint32_t Mask) {
  std::uint32_t Shifted = Mask ? Mask >> std::countr_zero(Mask) : 0;
  return (Shifted & (Shifted + 1)) == 0;
}

EInvalidGraphic Invalid(const char* FormatName) { return EInvalidGraphic(Format(gesInvalidImage, {FormatName})); }

void CheckCompression(const TDIBHeader& H, THeaderKind Kind, const char* FormatName) {
  bool Known = H.Compression <= BI_RLE4 || H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS;
  // OS/2 numbers 3 and 4 Huffman and 24-bit run-length data.
  if (!Known || (Kind == THeaderKind::OS2 && H.Compression > BI_RLE4))
    throw EInvalidGraphic(Format(gesUnsupportedFeature, {gesCompressionScheme, FormatName}));
  bool Fits = true;
  switch (H.Compression) {
    case BI_RLE8: Fits = H.BitCount == 8; break;
    case BI_RLE4: Fits = H.BitCount == 4; break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS: Fits = H.BitCount == 16 || H.BitCount == 32; break;
    default: break;
  }
  if (!Fits) throw Invalid(FormatName);
}

void CheckMasks(const TDIBHeader& H, const char* FormatName) {
  std::uint32_t Beyond = H.BitCount == 16 ? 0xFFFF0000u : 0;
  bool Usable = (H.Masks[0] | H.Masks[1] | H.Masks[2]) != 0;
  for (std::uint32_t M : H.Masks) Usable = Usable && Contiguous(M) && !(M & Beyond);
  if (!Usable) throw EInvalidGraphic(Format(gesInvalidColorFormat, {FormatName}));
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct TChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint64_t Max = 0;

  explicit TChannel(std::uint32_t M) : Mask(M), Shift(M ? std::countr_zero(M) : 0), Max(M >> Shift) {}
  std::uint8_t operator()(std::uint32_t Pixel) const {
    if (!Max) return 0;
    return static_cast<std::uint8_t>((((Pixel & Mask) >> Shift) * 255 + Max / 2) / Max);
  }
};

// Source row -> bitmap row; chosen once per image.
using TRowConverter = std::function<void(const std::uint8_t* Source, std::uint8_t* Target)>;

struct TLayout {
  TPixelFormat PixelFormat = pfDevice;
  TAlphaFormat AlphaFormat = afIgnored;
  TRowConverter Convert;  // empty: the stored row is the bitmap row
};

TRowConverter TwoBitsToFour(std::int64_t Width) {
  return [Width](const std::uint8_t* Source, std::uint8_t* Target) {
    for (std::int64_t X = 0; X < Width; ++X) {
      unsigned Index = (Source[X / 4] >> (6 - 2 * (X % 4))) & 3;
      Target[X / 2] = static_cast<std::uint8_t>(X % 2 ? Target[X / 2] | Index : Index << 4);
    }
  };
}

TRowConverter BitFieldsToBGR(const TDIBHeader& H, int TargetBytes) {
  std::array<TChannel, 4> Channels{TChannel(H.Masks[2]), TChannel(H.Masks[1]), TChannel(H.Masks[0]),
                                   TChannel(H.Masks[3])};
  bool Wide = H.BitCount == 32;
  std::int64_t Width = H.Width;
  return [=](const std::uint8_t* Source, std::uint8_t* Target) {
    for (std::int64_t X = 0; X < Width; ++X, Target += TargetBytes) {
      std::uint32_t Pixel = Wide ? GetUInt32LE(Source + 4 * X) : GetUInt16LE(Source + 2 * X);
      for (int C = 0; C < TargetBytes; ++C) Target[C] = Channels[C](Pixel);
    }
  };
}

// Rows stored as the bitmap keeps them.
TLayout AsStored(TPixelFormat PixelFormat, TAlphaFormat AlphaFormat = afIgnored) { return {PixelFormat, AlphaFormat, {}}; }

TLayout ChooseLayout(const TDIBHeader& H) {
  switch (H.BitCount) {
    case 1: return AsStored(pf1bit);
    case 2: return {pf4bit, afIgnored, TwoBitsToFour(H.Width)};
    case 4: return AsStored(pf4bit);
    case 8: return AsStored(pf8bit);
    case 24: return AsStored(pf24bit);
    case 16:
      if (H.Masks == Masks555) return AsStored(pf15bit);
      if (H.Masks == Masks565) return AsStored(pf16bit);
      break;
    default:
      if (H.Masks == Masks888) return AsStored(pf32bit);
      if (H.Masks == Masks8888) return AsStored(pf32bit, afDefined);
      break;
  }
  if (H.Masks[3]) return {pf32bit, afDefined, BitFieldsToBGR(H, 4)};
  return {pf24bit, afIgnored, BitFieldsToBGR(H, 3)};
}

// Bytes the stored rows take, the last one without its padding.
bool RowsFit(const TDIBHeader& H, std::int64_t Available) {
  std::int64_t LastRow = (H.Width * H.BitCount + 7) / 8;
  return Available >= LastRow && H.Height - 1 <= (Available - LastRow) / H.RowBytes();
}

// Bytes of run-length data: what the stream holds, no more than the header
// says.
std::int64_t RLEDataSize(TStream& Stream, const TDIBHeader& H) {
  std::int64_t Count = Stream.Remaining();
  if (H.ImageSize) Count = std::min<std::int64_t>(Count, H.ImageSize);
  return Count;
}

// The most pixels run-length data reach: a delta escape of 4 bytes moves up
// to 255 columns and 255 rows on, which no run beats. Ending the bitmap early
// could claim any size: a picture larger than its data could reach this way
// is refused rather than allocated.
constexpr TExpansion RLEPixelReach = RunCoding(255 * 255, 4);

void ReadRLEPixels(TStream& Stream, const TDIBHeader& H, TBitmap& Target) {
  const std::int64_t Count = RLEDataSize(Stream, H);
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(Count));
  Stream.ReadBuffer(Data.data(), Count);
  DecodeDIBRLE(Data.data(), Data.size(), Target, H.Compression == BI_RLE4, H.TopDown);
}

void ReadRows(TStream& Stream, const TDIBHeader& H, const TLayout& Layout, TBitmap& Target) {
  // Without a converter the stored row and the bitmap row have the same
  // depth and padding, and rows go straight from the file into the bitmap.
  // The last row may lack its padding.
  if (!Layout.Convert) {
    if (H.Height > 0) {
      const auto Line = static_cast<std::ptrdiff_t>(Target.RowBytes());
      std::uint8_t* First = Target.ScanLine(H.TopDown ? 0 : H.Height - 1);
      Stream.ReadRows(First, H.TopDown ? Line : -Line, H.RowBytes(), H.Height);
    }
    return;
  }
  std::vector<std::uint8_t> Row(static_cast<std::size_t>(H.RowBytes()));
  for (std::int64_t Y = 0; Y < H.Height; ++Y) {
    std::uint8_t* Line = Target.ScanLine(H.TopDown ? Y : H.Height - 1 - Y);
    Stream.Read(Row.data(), H.RowBytes());
    Layout.Convert(Row.data(), Line);
  }
}

}  // namespace

std::int64_t TDIBHeader::StoredColors() const {
  if (ColorEntryBytes == 3) return BitCount <= 8 ? std::int64_t(1) << BitCount : 0;
  if (ColorsUsed || BitCount > 8) return ColorsUsed;
  return std::int64_t(1) << BitCount;
}

std::int64_t TDIBHeader::UsableColors() const {
  return BitCount <= 8 ? std::min(StoredColors(), std::int64_t(1) << BitCount) : 0;
}

std::int64_t TDIBHeader::RowBytes() const { return (Width * BitCount + 31) / 32 * 4; }

TDIBHeader ReadDIBHeader(TStream& Stream, const char* FormatName) {
  std::array<std::uint8_t, 124> Raw{};
  Stream.ReadBuffer(Raw.data(), 4);
  TDIBHeader H;
  H.HeaderSize = GetUInt32LE(Raw.data());
  THeaderKind Kind = KindOf(H.HeaderSize);
  if (Kind == THeaderKind::Unknown) throw Invalid(FormatName);
  Stream.ReadBuffer(Raw.data() + 4, H.HeaderSize - 4);
  const std::uint8_t* P = Raw.data();
  std::int64_t Height = 0;
  if (Kind == THeaderKind::Core) {
    H.Width = GetUInt16LE(P + 4);
    Height = GetUInt16LE(P + 6);
    H.BitCount = GetUInt16LE(P + 10);
    H.ColorEntryBytes = 3;
  } else {
    H.Width = static_cast<std::int32_t>(GetUInt32LE(P + 4));
    Height = static_cast<std::int32_t>(GetUInt32LE(P + 8));
    H.BitCount = GetUInt16LE(P + 14);
    H.Compression = GetUInt32LE(P + 16);
    H.ImageSize = GetUInt32LE(P + 20);
    H.ColorsUsed = GetUInt32LE(P + 32);
  }
  if (H.Width <= 0 || Height == 0 || Height == INT32_MIN) throw Invalid(FormatName);
  H.TopDown = Height < 0;
  H.Height = H.TopDown ? -Height : Height;
  CheckCompression(H, Kind, FormatName);
  switch (H.BitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: throw EInvalidGraphic(Format(gesInvalidColorFormat, {FormatName}));
  }

  if (H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS) {
    if (H.HeaderSize == 40) {
      int Count = H.Compression == BI_ALPHABITFIELDS ? 4 : 3;
      Stream.ReadBuffer(Raw.data() + 40, 4 * Count);
    }
    bool AlphaStored = H.Compression == BI_ALPHABITFIELDS || H.HeaderSize >= 56;
    for (int C = 0; C < (AlphaStored ? 4 : 3); ++C) H.Masks[C] = GetUInt32LE(P + 40 + 4 * C);
    CheckMasks(H, FormatName);
  } else if (H.BitCount == 16) {
    H.Masks = Masks555;
  } else if (H.BitCount == 32) {
    H.Masks = Masks888;
  }
  return H;
}

HPALETTE ReadDIBColorTable(TStream& Stream, const TDIBHeader& Header, std::int64_t Count) {
  Count = std::clamp<std::int64_t>(Count, 0, MaxPaletteEntries);
  std::vector<std::uint8_t> Raw(static_cast<std::size_t>(Count * Header.ColorEntryBytes));
  Stream.ReadBuffer(Raw.data(), static_cast<std::int64_t>(Raw.size()));
  TLogPalette Log;
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = static_cast<std::uint16_t>(Count);
  for (std::int64_t i = 0; i < Count; ++i) {
    const std::uint8_t* E = Raw.data() + i * Header.ColorEntryBytes;
    Log.palPalEntry[i] = {E[2], E[1], E[0], 0};
  }
  return CreatePalette(Log);
}

void ReadDIBPixels(TStream& Stream, const TDIBHeader& Header, const HPALETTE& Palette, TBitmap& Target,
                   const char* FormatName) {
  bool RunLength = Header.Compression == BI_RLE8 || Header.Compression == BI_RLE4;
  if (!RunLength && !RowsFit(Header, Stream.Remaining()))
    throw EInvalidGraphic(Format(gesStreamReadError, {FormatName}));
  if (RunLength && !CanFill(std::uint64_t(Header.Width) * std::uint64_t(Header.Height),
                            static_cast<std::uint64_t>(RLEDataSize(Stream, Header)), RLEPixelReach))
    throw EInvalidGraphic(Format(gesImageDataTooShort, {FormatName, Header.Width, Header.Height}));
  TLayout Layout = ChooseLayout(Header);
  // Rows read whole, padding and all, write every byte of the bitmap: its
  // memory need not be cleared first (pages a viewer reuses keep theirs).
  const std::int64_t RowBytes = Header.RowBytes();
  const bool EveryByteRead = !RunLength && !Layout.Convert && Header.Height > 0 && RowBytes > 0 &&
                             Stream.Remaining() / RowBytes >= Header.Height;
  Target.ReleaseImage();
  Target.SetPixelFormat(Layout.PixelFormat);
  Target.SetSize(Header.Width, Header.Height, EveryByteRead ? TBitmapStorage::Undefined : TBitmapStorage::Cleared);
  Target.SetAlphaFormat(Layout.AlphaFormat);
  if (Header.BitCount <= 8) Target.SetPalette(Palette);
  if (RunLength)
    ReadRLEPixels(Stream, Header, Target);
  else
    ReadRows(Stream, Header, Layout, Target);
}
