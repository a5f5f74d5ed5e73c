#include "ZuridurAr/readers/CUT.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "GraphicCompression/RunLength.h"
#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TCUTGraphic)

namespace {

constexpr const char* FormatName = "CUT";
constexpr std::int64_t HeaderSize = 6;

// The longest row a count word can announce, with the word itself.
constexpr std::size_t LongestRow = 2 + 0xFFFF;

constexpr std::size_t PaletteBlockSize = 512;
constexpr std::size_t PaletteHeaderSize = 40;
constexpr std::size_t PaletteEntrySize = 6;

// Decodes the next coded row from Window into Target, Width bytes at most.
// The decoder follows the packets to the row's zero byte, whatever the
// count word says; codes that run past the data are cut where they end.
void DecodeRow(TCUTRLEDecoder& Decoder, TReadWindow& Window, std::uint8_t* Target, std::uint32_t Width) {
  Window.Fill(LongestRow);
  const std::uint8_t* Cursor = Window.Data();
  Decoder.Decode(Cursor, Target, static_cast<std::int32_t>(Window.Size()), static_cast<std::int32_t>(Width));
  Window.ConsumeTo(Cursor);
}

// A component of 0..Max as 0..255, rounded to the nearest (ties to even);
// values above Max give 255. Max 0 declares no range: the low byte is the
// level.
std::uint8_t ScaleComponent(std::uint16_t Value, std::uint16_t Max) {
  if (Max == 0) return static_cast<std::uint8_t>(Value);
  if (Value >= Max) return 255;
  return static_cast<std::uint8_t>(std::nearbyint(Value * 255.0 / Max));
}

TLogPalette GreyRamp() {
  TLogPalette Log{};
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = MaxPaletteEntries;
  for (int I = 0; I < MaxPaletteEntries; ++I) {
    const auto V = static_cast<std::uint8_t>(I);
    Log.palPalEntry[I] = {V, V, V, 0};
  }
  return Log;
}

// The entries of a palette file, read block by block; a file that ends
// inside a block its entries need raises EReadError.
TLogPalette ReadPaletteFile(TStream& Stream) {
  std::array<std::uint8_t, PaletteBlockSize> Block;
  Stream.ReadBuffer(Block.data(), PaletteBlockSize);
  const std::uint32_t Count = std::min<std::uint32_t>(GetUInt16LE(&Block[12]) + 1u, MaxPaletteEntries);
  const std::uint16_t Max[3] = {GetUInt16LE(&Block[14]), GetUInt16LE(&Block[16]), GetUInt16LE(&Block[18])};
  TLogPalette Log{};
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = static_cast<std::uint16_t>(Count);
  std::size_t Offset = PaletteHeaderSize;
  for (std::uint32_t I = 0; I < Count; ++I, Offset += PaletteEntrySize) {
    if (Offset + PaletteEntrySize > PaletteBlockSize) {
      Stream.ReadBuffer(Block.data(), PaletteBlockSize);
      Offset = 0;
    }
    const std::uint8_t* E = &Block[Offset];
    Log.palPalEntry[I] = {ScaleComponent(GetUInt16LE(E), Max[0]), ScaleComponent(GetUInt16LE(E + 2), Max[1]),
                          ScaleComponent(GetUInt16LE(E + 4), Max[2]), 0};
  }
  return Log;
}

}  // namespace

TCUTGraphic::TCUTGraphic() : TZuridurArGraphic(FormatName) {}

bool TCUTGraphic::CanLoad(TStream&) { return false; }

bool TCUTGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  TImageProperties& Info = FImageInfo;
  Info.ImageWidth = ReadUInt16LE(Stream);
  Info.ImageHeight = ReadUInt16LE(Stream);
  Info.ColorModel = csIndexed;
  Info.SampleBits = 8;
  Info.SampleCount = 1;
  Info.PixelBits = 8;
  Info.CompressionKind = ctRLE;
  return true;
}

void TCUTGraphic::LoadFromFile(const std::string& FileName) {
  FPalettePath = ChangeFileExt(FileName, ".pal");
  if (!FileExists(FPalettePath)) {
    const std::string Upper = ChangeFileExt(FileName, ".PAL");
    if (FileExists(Upper)) FPalettePath = Upper;
  }
  inherited::LoadFromFile(FileName);
}

HPALETTE TCUTGraphic::LoadPalette() const {
  if (FPalettePath.empty() || !FileExists(FPalettePath)) return CreatePalette(GreyRamp());
  TFileStream Stream(FPalettePath, fmOpenRead);
  return CreatePalette(ReadPaletteFile(Stream));
}

void TCUTGraphic::LoadImage(TStream& Stream) {
  StartStage(gesPreparing);
  const std::uint32_t Width = FImageInfo.ImageWidth, Height = FImageInfo.ImageHeight;
  Stream.SetPosition(FStartPosition + HeaderSize);
  SetPixelFormat(pf8bit);
  SetPalette(LoadPalette());
  // A packet repeats a byte at most 127 times for two bytes.
  if (!SetImageSize(Width, Height, {CheckedSize({Width, Height}), Stream.Remaining(), RunCoding(127, 2)})) return;

  StartStage(gesTransfering);
  TCUTRLEDecoder Decoder;
  // Twice the longest row, so that a row's whole codes are in view.
  TReadWindow Window(Stream, 2 * LongestRow);
  for (std::uint32_t Y = 0; Y < Height; ++Y) {
    DecodeRow(Decoder, Window, ScanLine(Y), Width);
    RowDone(Y);
  }
}
