/*
 * Checks the palettes a TColorManager builds, entry by entry. WithDepths prepares a manager for
 * indexed pixels at two depths, a Create call turns its settings, and colour data where given,
 * into a palette, and EntriesOf reads that back into a vector to compare. With equal depths the
 * given colours are kept in order, up to 256; with different depths the target depth sets the
 * length and the ratio of the depths picks the source colour for each entry. Each test builds its
 * own managers, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GraphicColor/GraphicColor.h"

namespace {

using Entries = std::vector<TPaletteEntry>;

Entries EntriesOf(const HPALETTE& Palette) {
  // With no buffer the call only returns the number of entries, which sizes the vector for the
  // second call to fill. An empty palette gives an empty vector.
  Entries Result(GetPaletteEntries(Palette, 0, 0, nullptr));
  GetPaletteEntries(Palette, 0, static_cast<std::uint32_t>(Result.size()), Result.data());
  return Result;
}

TPaletteEntry Grey(std::uint8_t Level) { return {Level, Level, Level, 0}; }
TPaletteEntry Color(std::uint8_t R, std::uint8_t G, std::uint8_t B) { return {R, G, B, 0}; }

// Both sides are indexed with one sample per pixel, so the managers of these tests differ only in
// their depths and in the options a test adds afterwards.
TColorManager WithDepths(std::uint8_t SourceBits, std::uint8_t TargetBits) {
  TColorManager CM;
  CM.SetSourceColorScheme(csIndexed);
  CM.SetTargetColorScheme(csIndexed);
  CM.SetSourceSamplesPerPixel(1);
  CM.SetTargetSamplesPerPixel(1);
  CM.SetSourceBitsPerSample(SourceBits);
  CM.SetTargetBitsPerSample(TargetBits);
  return CM;
}

TEST(GrayscalePalette, OneBitRampBothWays) {
  TColorManager CM = WithDepths(1, 1);
  // One bit leaves only the two ends of the ramp; passing true reverses it, so that index 0 is
  // white.
  EXPECT_EQ(EntriesOf(CM.CreateGrayscalePalette(false)), (Entries{Grey(0), Grey(255)}));
  EXPECT_EQ(EntriesOf(CM.CreateGrayscalePalette(true)), (Entries{Grey(255), Grey(0)}));
}

TEST(GrayscalePalette, LevelsFollowTheTargetDepth) {
  struct {
    std::uint8_t Bits;
    std::size_t Count;
    // The step is 255 / (2^Bits - 1) in whole numbers: 3 bits give 255 / 7 = 36, so that ramp ends
    // at 7 * 36 = 252 and not at 255. At 16 bits the ramp stops at 256 entries.
    std::uint8_t Step;
  } const Cases[] = {{2, 4, 85}, {3, 8, 36}, {4, 16, 17}, {8, 256, 1}, {16, 256, 1}};
  for (const auto& Case : Cases) {
    Entries Ramp = EntriesOf(WithDepths(8, Case.Bits).CreateGrayscalePalette(false));
    ASSERT_EQ(Ramp.size(), Case.Count) << int(Case.Bits);
    for (std::size_t I = 0; I < Ramp.size(); ++I) ASSERT_EQ(Ramp[I], Grey(std::uint8_t(I * Case.Step))) << I;
  }
}

TEST(GrayscalePalette, GammaAppliesToTheLevels) {
  TColorManager CM = WithDepths(8, 8);
  CM.TargetOptions.Include(coApplyGamma);
  Entries Ramp = EntriesOf(CM.CreateGrayscalePalette(false));
  EXPECT_EQ(Ramp[0], Grey(0));
  // Gamma lifts the middle and fixes both ends: 255 * (128 / 255)^(1 / 2.2) is about 186.
  EXPECT_EQ(Ramp[128], Grey(186));
  EXPECT_EQ(Ramp[255], Grey(255));
}

TEST(ColorPalette, InterlacedEightBitOrder) {
  // The last value is 254, not 255, so that swapped components can be told from entries in reverse
  // order. For this layout false means red first and true means blue first, the opposite of the
  // interlaced 16-bit layout tested below.
  const std::uint8_t Table[] = {255, 0, 0, 0, 255, 0, 0, 0, 254};
  const void* Data[] = {Table};
  TColorManager CM = WithDepths(8, 8);
  EXPECT_EQ(EntriesOf(CM.CreateColorPalette(Data, pfInterlaced8Triple, 3, false)),
            (Entries{Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 254)}));
  EXPECT_EQ(EntriesOf(CM.CreateColorPalette(Data, pfInterlaced8Triple, 3, true)),
            (Entries{Color(0, 0, 255), Color(0, 255, 0), Color(254, 0, 0)}));
  // The 99s are the fourth bytes of the quads; they must not show up in any entry or shift the
  // next one.
  const std::uint8_t Quads[] = {1, 2, 3, 99, 4, 5, 6, 99};
  const void* QuadData[] = {Quads};
  EXPECT_EQ(EntriesOf(CM.CreateColorPalette(QuadData, pfInterlaced8Quad, 2, true)),
            (Entries{Color(3, 2, 1), Color(6, 5, 4)}));
}

TEST(ColorPalette, PlanarEightBitWithGamma) {
  const std::uint8_t R[] = {128}, G[] = {0}, B[] = {255};
  const void* Data[] = {R, G, B};
  TColorManager CM = WithDepths(8, 8);
  CM.TargetOptions.Include(coApplyGamma);
  // Gamma is applied to each component by itself: 128 becomes 186, while 0 and 255 stay.
  EXPECT_EQ(EntriesOf(CM.CreateColorPalette(Data, pfPlane8Triple, 1, false)), (Entries{Color(186, 0, 255)}));
}

TEST(ColorPalette, SixteenBitComponents) {
  // Read as little-endian words, the reds are 0xFFFF and 0xFF00. Reduction divides by 257 and
  // drops the remainder, so 0xFF00 = 65280 gives 254, where taking the high byte would give 255.
  const std::uint8_t Red[] = {0xFF, 0xFF, 0x00, 0xFF}, Green[] = {0, 0, 0, 0}, Blue[] = {0, 0, 0, 0};
  const void* Planes[] = {Red, Green, Blue};
  TColorManager CM = WithDepths(8, 8);
  EXPECT_EQ(EntriesOf(CM.CreateColorPalette(Planes, pfPlane16Triple, 2, false)),
            (Entries{Color(255, 0, 0), Color(254, 0, 0)}));
  CM.SourceOptions.Include(coNeedByteSwap);
  // Swapped, the second red is 0x00FF = 255, and 255 / 257 gives 0. The first is the same in
  // either byte order, so only the second entry is checked.
  EXPECT_EQ(EntriesOf(CM.CreateColorPalette(Planes, pfPlane16Triple, 2, false))[1], Color(0, 0, 0));

  // Interlaced 16-bit entries run red first with OrderFlag set; a quad
  // entry skips its fourth value.
  const std::uint16_t Quads[] = {0xFFFF, 0x8080, 0, 0x1234, 0, 0, 0xFFFF, 0x1234};
  const void* Interlaced[] = {Quads};
  TColorManager Plain = WithDepths(8, 8);
  EXPECT_EQ(EntriesOf(Plain.CreateColorPalette(Interlaced, pfInterlaced16Quad, 2, true)),
            (Entries{Color(255, 128, 0), Color(0, 0, 255)}));
  EXPECT_EQ(EntriesOf(Plain.CreateColorPalette(Interlaced, pfInterlaced16Quad, 2, false)),
            (Entries{Color(0, 128, 255), Color(255, 0, 0)}));
}

TEST(ColorPalette, SpreadToADeeperTarget) {
  const std::uint8_t Table[] = {10, 20, 30, 40, 50, 60};
  const void* Data[] = {Table};
  Entries Spread = EntriesOf(WithDepths(1, 8).CreateColorPalette(Data, pfInterlaced8Triple, 2, false));
  ASSERT_EQ(Spread.size(), 256u);
  for (std::size_t I = 0; I < 255; ++I) ASSERT_EQ(Spread[I], Color(10, 20, 30)) << I;
  EXPECT_EQ(Spread[255], Color(40, 50, 60));
}

TEST(ColorPalette, CondensedToAShallowerTarget) {
  std::vector<std::uint8_t> Table(3 * 256);
  for (std::size_t I = 0; I < 256; ++I) Table[3 * I] = static_cast<std::uint8_t>(I);
  const void* Data[] = {Table.data()};
  Entries Condensed = EntriesOf(WithDepths(8, 4).CreateColorPalette(Data, pfInterlaced8Triple, 256, false));
  ASSERT_EQ(Condensed.size(), 16u);
  for (std::size_t I = 0; I < 16; ++I) EXPECT_EQ(Condensed[I], Color(std::uint8_t(17 * I), 0, 0)) << I;
}

TEST(ColorPalette, AtMost256EntriesAreKept) {
  std::vector<std::uint8_t> Table(3 * 300, 7);
  const void* Data[] = {Table.data()};
  // Colours after the 256th are dropped, and a count of zero gives a palette without entries.
  EXPECT_EQ(EntriesOf(WithDepths(8, 8).CreateColorPalette(Data, pfInterlaced8Triple, 300, false)).size(), 256u);
  EXPECT_TRUE(EntriesOf(WithDepths(8, 8).CreateColorPalette(Data, pfInterlaced8Triple, 0, false)).empty());
}

// A 16-bit index reduced to 8 bits lands on entries that would need source
// colours beyond the 256 a palette holds: those entries are black.
TEST(ColorPalette, SixteenBitIndicesIntoEightBits) {
  std::vector<std::uint8_t> Table(3 * 256, 99);
  const void* Data[] = {Table.data()};
  Entries Condensed = EntriesOf(WithDepths(16, 8).CreateColorPalette(Data, pfInterlaced8Triple, 256, false));
  ASSERT_EQ(Condensed.size(), 256u);
  EXPECT_EQ(Condensed[0], Color(99, 99, 99));
  EXPECT_EQ(Condensed[1], Color(0, 0, 0));
}

}  // namespace
