/*
 * Builds shared, read-only palettes from fixed-size records and copies their entries back out.
 * CreatePalette makes the objects, SystemPalette16 goes through it as well, and GetPaletteEntries
 * hands out copies.
 */
#include "platform/Palettes.h"

#include <algorithm>

HPALETTE CreatePalette(const TLogPalette& LogPalette) {
  if (LogPalette.palVersion != PaletteVersion || LogPalette.palNumEntries > MaxPaletteEntries) return nullptr;
  auto Palette = std::make_shared<TPaletteObject>();
  // The count was checked against the 256 entries of the array, so the range stays inside
  // palPalEntry. A count of 0 gives a valid handle to an empty palette, not null.
  Palette->Entries.assign(LogPalette.palPalEntry.begin(), LogPalette.palPalEntry.begin() + LogPalette.palNumEntries);
  return Palette;
}

std::uint32_t GetPaletteEntries(const HPALETTE& Palette, std::uint32_t StartIndex, std::uint32_t Count,
                                TPaletteEntry* Entries) {
  if (!Palette) return 0;
  std::uint32_t Total = static_cast<std::uint32_t>(Palette->Entries.size());
  if (!Entries) return Total;
  if (StartIndex >= Total) return 0;
  // StartIndex is below Total here, so the subtraction cannot wrap: of 16 entries, StartIndex 14
  // and Count 5 copy 2.
  std::uint32_t N = std::min(Count, Total - StartIndex);
  std::copy_n(Palette->Entries.begin() + StartIndex, N, Entries);
  return N;
}

HPALETTE SystemPalette16() {
  // Built on the first call; later callers share the same object.
  static const HPALETTE Palette = [] {
    static constexpr std::uint8_t Colors[16][3] = {
        {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
        {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},  {255, 255, 0},
        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    TLogPalette Log;
    Log.palVersion = PaletteVersion;
    Log.palNumEntries = 16;
    for (int i = 0; i < 16; ++i) Log.palPalEntry[i] = {Colors[i][0], Colors[i][1], Colors[i][2], 0};
    return CreatePalette(Log);
  }();
  return Palette;
}

int ScreenBitsPerPixel() { return 32; }
