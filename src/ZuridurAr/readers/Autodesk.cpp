/*
 * Loads an indexed picture stored as a 32-byte header, a 768-byte palette and unpadded rows of one
 * byte per pixel. The header is decoded in up to three places: the probe, the property read and,
 * after LoadFromStream has rewound the stream, the load itself. From there LoadImage reads
 * strictly forward, so palette and pixels must be taken in file order.
 */
#include "ZuridurAr/readers/Autodesk.h"

#include <array>

#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TAutodeskGraphic)

namespace {

constexpr const char* FormatName = "Autodesk";
constexpr std::size_t HeaderSize = 32;
constexpr std::size_t PaletteSize = 3 * MaxPaletteEntries;
constexpr std::uint16_t Magic = 0x9119;

struct TAutodeskHeader {
  std::uint16_t Magic = 0, Width = 0, Height = 0;
  std::uint8_t BitsPerPixel = 0, Compression = 0;
};

TAutodeskHeader DecodeHeader(const std::uint8_t* B) {
  // Bytes 6 to 9 are passed over; words are little-endian, so the magic is stored as 0x19, 0x91.
  return {GetUInt16LE(B), GetUInt16LE(B + 2), GetUInt16LE(B + 4), B[10], B[11]};
}

TAutodeskHeader ReadHeader(TStream& Stream) {
  std::array<std::uint8_t, HeaderSize> Bytes;
  Stream.ReadBuffer(Bytes.data(), HeaderSize);
  return DecodeHeader(Bytes.data());
}

// Components of 0..63 times 4 (63 gives 252); the two bits above a 6-bit
// value fall out of the byte. Entries the file ends before stay black.
HPALETTE ReadPalette(TStream& Stream) {
  std::array<std::uint8_t, PaletteSize> Raw{};
  Stream.Read(Raw.data(), PaletteSize);
  TLogPalette Log{};
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = MaxPaletteEntries;
  const auto Widen = [](std::uint8_t V) { return static_cast<std::uint8_t>(V << 2); };
  for (std::size_t I = 0; I < MaxPaletteEntries; ++I)
    Log.palPalEntry[I] = {Widen(Raw[3 * I]), Widen(Raw[3 * I + 1]), Widen(Raw[3 * I + 2]), 0};
  return CreatePalette(Log);
}

}  // namespace

TAutodeskGraphic::TAutodeskGraphic() : TZuridurArGraphic(FormatName) {}

bool TAutodeskGraphic::CanLoad(TStream& Stream) {
  std::array<std::uint8_t, HeaderSize> Bytes;
  if (!PeekBytes(Stream, Bytes.data(), HeaderSize)) return false;
  const TAutodeskHeader H = DecodeHeader(Bytes.data());
  // Stricter than ReadImageProperties, which accepts a header on its magic alone and leaves depth
  // and compression to LoadImage, where each raises its own error.
  return H.Magic == Magic && H.BitsPerPixel == 8 && H.Compression == 0;
}

bool TAutodeskGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  const TAutodeskHeader H = ReadHeader(Stream);
  if (H.Magic != Magic) return false;
  TImageProperties& Info = FImageInfo;
  Info.ImageWidth = H.Width;
  Info.ImageHeight = H.Height;
  Info.ColorModel = csIndexed;
  Info.SampleBits = 8;
  Info.SampleCount = 1;
  Info.PixelBits = 8;
  Info.CompressionKind = ctNone;
  return true;
}

void TAutodeskGraphic::LoadImage(TStream& Stream) {
  StartStage(gesPreparing);
  const TAutodeskHeader H = ReadHeader(Stream);
  // Other depths and compressions were planned for the format but never
  // written; reading them as 8-bit bytes would only garble the picture.
  if (H.BitsPerPixel != 8) RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
  if (H.Compression != 0) RaiseImageErrorFmt(gesUnsupportedFeature, {gesCompressionScheme, FormatName});
  SetPixelFormat(pf8bit);
  // This read also moves the stream from byte 32 to byte 800, where the pixels start.
  SetPalette(ReadPalette(Stream));
  const std::uint32_t Width = H.Width, Height = H.Height;
  // Remaining is taken after the palette and so counts pixel bytes alone: 320 x 200 needs 64000 of
  // them.
  SetImageSize(Width, Height, {CheckedSize({Width, Height}), Stream.Remaining(), StoredCoding});

  StartStage(gesTransfering);
  for (std::uint32_t Y = 0; Y < Height; ++Y) {
    // Width, not RowBytes: bitmap rows may be padded, file rows are not.
    Stream.ReadBuffer(ScanLine(Y), Width);
    RowDone(Y);
  }
}
