// Logical palettes: the record a palette is built in, palette handles that a
// bitmap can own, and the platform's 16-colour system palette.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct TPaletteEntry {
  std::uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

constexpr std::uint16_t PaletteVersion = 0x300;
constexpr int MaxPaletteEntries = 256;

// The logical palette as CreatePalette takes it: version, number of entries
// and room for the largest palette. Value-initialised it is all zero.
struct TLogPalette {
  std::uint16_t palVersion = 0;
  std::uint16_t palNumEntries = 0;
  std::array<TPaletteEntry, MaxPaletteEntries> palPalEntry{};
};

// A palette object; HPALETTE shares it, so whoever holds the handle keeps it
// alive and it is freed with the last holder.
struct TPaletteObject {
  std::vector<TPaletteEntry> Entries;
};
using HPALETTE = std::shared_ptr<const TPaletteObject>;

// A handle for the first palNumEntries entries, or null when the version is
// not 0x300 or there are more than 256 entries.
HPALETTE CreatePalette(const TLogPalette& LogPalette);

// Copies up to Count entries from StartIndex into Entries and gives how many
// were copied; with Entries null it gives the number of entries of the
// palette. A null palette gives 0.
std::uint32_t GetPaletteEntries(const HPALETTE& Palette, std::uint32_t StartIndex, std::uint32_t Count,
                                TPaletteEntry* Entries);

// The 16 colours of the standard VGA palette in the platform's order (black,
// the eight dark colours, grey, the bright colours, white).
HPALETTE SystemPalette16();

// Bits per pixel of the display, for formats that have no depth of their own.
int ScreenBitsPerPixel();
