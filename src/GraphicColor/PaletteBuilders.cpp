// The palettes of indexed and grey targets: a grey ramp, and palettes built
// from a file's colour table in any of its raw layouts.
#include <algorithm>
#include <cstring>

#include "GraphicColor/GraphicColor.h"

namespace {

TLogPalette EmptyPalette(std::uint32_t Entries) {
  TLogPalette Palette;  // zero-filled: entries not written are black
  Palette.palVersion = PaletteVersion;
  Palette.palNumEntries = static_cast<std::uint16_t>(std::min<std::uint32_t>(Entries, MaxPaletteEntries));
  return Palette;
}

struct TRawLayout {
  bool Wide;          // 16-bit components
  bool Planar;        // one plane per component
  std::size_t Step;   // components per entry in interlaced data
};

TRawLayout LayoutOf(TRawPaletteFormat Format) {
  switch (Format) {
    case pfInterlaced8Triple: return {false, false, 3};
    case pfInterlaced8Quad: return {false, false, 4};
    case pfPlane8Triple:
    case pfPlane8Quad: return {false, true, 1};
    case pfInterlaced16Triple: return {true, false, 3};
    case pfInterlaced16Quad: return {true, false, 4};
    default: return {true, true, 1};
  }
}

}  // namespace

HPALETTE TColorManager::CreateGrayscalePalette(bool MinimumIsWhite) const {
  const int Bits = std::min(FTargetBitsPerSample * FTargetSamplesPerPixel, 8);
  const int Max = (1 << Bits) - 1;
  TLogPalette Palette = EmptyPalette(std::uint32_t(Max) + 1);
  const int Step = 255 / Max;  // 3 bits: 36, so the brightest level is 252
  const bool Gamma = TargetOptions.Contains(coApplyGamma);
  for (int I = 0; I <= Max; ++I) {
    auto Level = static_cast<std::uint8_t>(I * Step);
    if (Gamma) Level = FGammaTable[Level];
    Palette.palPalEntry[MinimumIsWhite ? Max - I : I] = {Level, Level, Level, 0};
  }
  return CreatePalette(Palette);
}

HPALETTE TColorManager::CreateColorPalette(std::span<const void* const> Data, TRawPaletteFormat DataFormat,
                                           std::uint32_t ColorCount, bool OrderFlag) const {
  TLogPalette Palette = EmptyPalette(ColorCount);
  const std::uint32_t Entries = Palette.palNumEntries;
  const TRawLayout Layout = LayoutOf(DataFormat);
  const bool Gamma = TargetOptions.Contains(coApplyGamma), Swap = SourceOptions.Contains(coNeedByteSwap);
  const std::size_t ComponentBytes = Layout.Wide ? 2 : 1;

  // The component at position Index of plane Plane (interlaced data: of the
  // one data block), converted to a palette level.
  auto Component = [&](std::size_t Plane, std::size_t Index) -> std::uint8_t {
    const auto* P = static_cast<const std::uint8_t*>(Data[Layout.Planar ? Plane : 0]) + Index * ComponentBytes;
    if (!Layout.Wide) return Gamma ? ComponentGammaConvert(*P) : ComponentNoConvert8(*P);
    std::uint16_t V;
    std::memcpy(&V, P, 2);
    if (Swap) V = ComponentSwapConvert(V);
    return Gamma ? ComponentScaleGammaConvert(V) : ComponentScaleConvert(V);
  };
  // Interlaced components run blue first with OrderFlag for 8-bit data, red
  // first with OrderFlag for 16-bit data.
  const bool BlueFirst = !Layout.Planar && (OrderFlag != Layout.Wide);
  for (std::uint32_t E = 0; E < Entries; ++E) {
    std::array<std::uint8_t, 3> C;  // in stored order
    for (std::size_t K = 0; K < 3; ++K)
      C[K] = Layout.Planar ? Component(K, E) : Component(0, std::size_t(E) * Layout.Step + K);
    Palette.palPalEntry[E] = BlueFirst ? TPaletteEntry{C[2], C[1], C[0], 0} : TPaletteEntry{C[0], C[1], C[2], 0};
  }

  // Spread or condense to the target depth, so that entry i holds the colour
  // of the source index RowConvertIndexed8 writes as i. Source indices the
  // table cannot hold (a deeper source than 8 bits) give black.
  const std::uint32_t SourceMax = (1u << FSourceBitsPerSample) - 1, TargetMax = (1u << FTargetBitsPerSample) - 1;
  if (FTargetBitsPerSample <= 8 && SourceMax != TargetMax) {
    const auto Read = Palette.palPalEntry;
    for (std::uint32_t I = 0; I <= TargetMax; ++I) {
      std::uint32_t From = MulDiv16(static_cast<std::uint16_t>(I), static_cast<std::uint16_t>(SourceMax),
                                    static_cast<std::uint16_t>(TargetMax));
      Palette.palPalEntry[I] = From < Read.size() ? Read[From] : TPaletteEntry{};
    }
    Palette.palNumEntries = static_cast<std::uint16_t>(TargetMax + 1);
  }
  return CreatePalette(Palette);
}
