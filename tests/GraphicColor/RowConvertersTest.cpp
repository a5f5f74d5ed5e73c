/*
 * Runs single rows through TColorManager::ConvertRow and compares the target bytes exactly,
 * including those the conversion must leave alone. Most cases are TRowCase tables: Configured
 * turns a case into a manager, the target starts as a copy of Before, and the one test body
 * converts and compares. The tests at the end pass one pointer per sample instead of an
 * interleaved row and call the manager directly. The tables pin down rounding, byte order, masks
 * and untouched bits, so a change in the arithmetic of a converter shows up as a changed number
 * here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GraphicColor/ColorTesting.h"
#include "GraphicColor/GraphicColor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One conversion with everything it depends on. Fields are filled by position in the tables below,
// so a new field belongs at the end with a default, as Weights has; inserted elsewhere it would
// shift the values of the existing cases.
struct TRowCase {
  const char* Name;
  TColorScheme Source, Target;
  // Bits per sample, not per pixel: 8-bit BGR takes 24 bits for a pixel.
  std::uint8_t SourceBits, TargetBits;
  TConvertOptions SourceOptions, TargetOptions;
  Bytes Row;  // interleaved source row
  // Counts target pixels, including those the mask leaves out, so Row may hold fewer pixels than
  // this.
  std::uint32_t Count;
  // The highest bit stands for column 0 and the pattern repeats every eight columns. Source pixels
  // are used up only by selected columns: with 170 (binary 10101010) and a Count of 8, four source
  // pixels land in columns 0, 2, 4 and 6. 255 selects all columns.
  std::uint8_t Mask;
  // Its length also fixes the size of the target buffer. Filler such as 0xEE makes bytes that must
  // stay untouched visible in Expected.
  Bytes Before;  // the target row before the conversion
  Bytes Expected;
  std::vector<float> Weights = {};  // luma weights for YCbCr and PhotoYCC, the defaults when empty
};

// GoogleTest finds this by the argument's type and prints the name of a failing case in place of a
// dump of its bytes.
void PrintTo(const TRowCase& Case, std::ostream* Out) { *Out << Case.Name; }

// SetSchemes also sets the samples per pixel that belong to each scheme, so a case need not state
// them.
TColorManager Configured(const TRowCase& Case) {
  TColorManager CM;
  SetSchemes(CM, Case.Source, Case.Target);
  CM.SetSourceBitsPerSample(Case.SourceBits);
  CM.SetTargetBitsPerSample(Case.TargetBits);
  CM.SourceOptions = Case.SourceOptions;
  CM.TargetOptions = Case.TargetOptions;
  // Without weights the call is left out altogether, and the manager keeps its own.
  if (!Case.Weights.empty()) CM.SetYCbCrParameters(Case.Weights, 1, 1);
  return CM;
}

class RowConversion : public ::testing::TestWithParam<TRowCase> {};

// GoogleTest allows only letters, digits and underscores in these names and wants them unique
// within a table, so "4-bit RGB writes nothing" becomes 4_bit_RGB_writes_nothing. Two names that
// differ only in punctuation would collide.
std::string CaseName(const ::testing::TestParamInfo<TRowCase>& Info) {
  std::string Name;
  // The cast is needed because isalnum is undefined for negative values, which a plain char may
  // hold.
  for (const char* P = Info.param.Name; *P; ++P) Name += std::isalnum(static_cast<unsigned char>(*P)) ? *P : '_';
  return Name;
}

// Source and target live in buffers of exactly the sizes the manager gives,
// so that the sanitizers catch a converter stepping outside them.
TEST_P(RowConversion, WritesTheExpectedRow) {
  const TRowCase& Case = GetParam();
  TColorManager CM = Configured(Case);
  // An assertion that ends the test, since ConvertRow would otherwise write into a buffer of the
  // wrong size. Three 4-bit indices, for example, need 2 bytes.
  ASSERT_EQ(CM.TargetRowBytes(Case.Count), Case.Before.size());
  // The parameter is const and shared, so the conversion works on copies.
  Bytes Source(Case.Row), Target(Case.Before);
  CM.ConvertRow({Source.data()}, Target.data(), Case.Count, Case.Mask);
  EXPECT_EQ(Target, Case.Expected);
}

// In the tables Swap is given as a source option and Gamma as a target option. Gamma changes
// colour samples but not alpha: in the same BGRA pixel a blue of 128 becomes 186 while an alpha of
// 128 stays.
const TConvertOptions None;
const TConvertOptions Swap{coNeedByteSwap};
const TConvertOptions Gamma{coApplyGamma};

// Depth changes scale by the largest values and drop the remainder. 16 to 8 bits divides by 257:
// 65534 gives 254 and 256 gives 0. The 3-bit row 0xE2 0x80 reads 111 000 101, that is 7, 0, 5, and
// 5 * 255 / 7 gives 182. From 8 bits to 1, 254 / 255 gives 0, so only 255 sets a bit. Bits past
// the last pixel are kept when the depth changes (0x0A becomes 0x3A) but copied over when it does
// not. With a 3-bit source, Swap acts on the 16-bit result: 65535 / 7 = 0x2492 is stored as 0x24,
// 0x92.
INSTANTIATE_TEST_SUITE_P(
    ColorManager, RowConversion,
    ::testing::Values(
        TRowCase{"BGR copied", csBGR, csBGR, 8, 8, None, None, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 255, Bytes(9),
                 {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        TRowCase{"RGB to BGR", csRGB, csBGR, 8, 8, None, None, {1, 2, 3, 4, 5, 6}, 2, 255, Bytes(6),
                 {3, 2, 1, 6, 5, 4}},
        TRowCase{"BGRA keeps alpha", csBGRA, csBGRA, 8, 8, None, None, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 255,
                 Bytes(8), {1, 2, 3, 4, 5, 6, 7, 8}},
        TRowCase{"BGR into BGRA leaves the fourth byte", csBGR, csBGRA, 8, 8, None, None, {1, 2, 3, 4, 5, 6}, 2, 255,
                 Bytes(8, 0xEE), {1, 2, 3, 0xEE, 4, 5, 6, 0xEE}},
        TRowCase{"BGRA into BGR drops alpha", csBGRA, csBGR, 8, 8, None, None, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 255,
                 Bytes(6), {1, 2, 3, 5, 6, 7}},
        TRowCase{"RGBA to BGRA", csRGBA, csBGRA, 8, 8, None, None, {1, 2, 3, 4}, 1, 255, Bytes(4), {3, 2, 1, 4}},
        TRowCase{"mask 170", csBGR, csBGR, 8, 8, None, None, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, 8, 170,
                 Bytes(24, 0xEE), {1, 1, 1, 0xEE, 0xEE, 0xEE, 2, 2, 2, 0xEE, 0xEE, 0xEE,
                                   3, 3, 3, 0xEE, 0xEE, 0xEE, 4, 4, 4, 0xEE, 0xEE, 0xEE}},
        TRowCase{"mask 85", csRGB, csBGR, 8, 8, None, None, {1, 2, 3, 4, 5, 6}, 4, 85, Bytes(12, 0xEE),
                 {0xEE, 0xEE, 0xEE, 3, 2, 1, 0xEE, 0xEE, 0xEE, 6, 5, 4}},
        TRowCase{"16-bit reduction", csRGB, csRGB, 16, 8, None, None, {0xFF, 0xFF, 0xFE, 0xFF, 0x01, 0x01, 0x00, 0x01, 0, 0, 0, 0},
                 2, 255, Bytes(6), {255, 254, 1, 0, 0, 0}},
        TRowCase{"16-bit reduction after the swap", csRGB, csRGB, 16, 8, Swap, None, {0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFF}, 1,
                 255, Bytes(3), {0, 254, 255}},
        TRowCase{"16-bit alpha reduced, not through gamma", csBGRA, csBGRA, 16, 8, None, Gamma,
                 {0x80, 0x80, 0, 0, 0xFF, 0xFF, 0x80, 0x80}, 1, 255, Bytes(4), {186, 0, 255, 128}},
        TRowCase{"8 bits widened", csBGR, csBGR, 8, 16, None, None, {255, 1, 0}, 1, 255, Bytes(6),
                 {0xFF, 0xFF, 0x01, 0x01, 0, 0}},
        TRowCase{"8 bits widened, alpha too", csBGRA, csBGRA, 8, 16, None, None, {1, 2, 0, 0x80}, 1, 255,
                 Bytes(8), {0x01, 0x01, 0x02, 0x02, 0, 0, 0x80, 0x80}},
        TRowCase{"16 to 16 swapped", csRGB, csRGB, 16, 16, Swap, None, {1, 2, 3, 4, 5, 6}, 1, 255, Bytes(6),
                 {2, 1, 4, 3, 6, 5}},
        TRowCase{"gamma on colour, not on alpha", csBGRA, csBGRA, 8, 8, None, Gamma, {128, 0, 255, 128}, 1, 255,
                 Bytes(4), {186, 0, 255, 128}},
        TRowCase{"4-bit RGB writes nothing", csRGB, csBGR, 4, 8, None, None, {0x12, 0x34}, 1, 255, Bytes(3, 7),
                 Bytes(3, 7)},
        TRowCase{"1-bit grey to 8 bits", csG, csG, 1, 8, None, None, {0xB1}, 8, 255, Bytes(8),
                 {255, 0, 255, 255, 0, 0, 0, 255}},
        TRowCase{"4-bit indices times 17", csIndexed, csIndexed, 4, 8, None, None, {0x1F, 0x80}, 3, 255, Bytes(3),
                 {17, 255, 136}},
        TRowCase{"equal depths copied with the spare bits", csIndexed, csIndexed, 4, 4, None, None, {0x12, 0x3F}, 3, 255,
                 Bytes(2), {0x12, 0x3F}},
        TRowCase{"4-bit target keeps the unused nibble", csIndexed, csIndexed, 8, 4, None, None, {17, 34, 51}, 3, 255,
                 {0x00, 0x0A}, {0x12, 0x3A}},
        TRowCase{"8 bits to 1 bit: only 255 is set", csG, csG, 8, 1, None, None, {255, 254, 0, 255}, 4, 255, {0x0F},
                 {0x9F}},
        TRowCase{"1-bit target, first column of eight", csIndexed, csIndexed, 1, 1, None, None, {0xC0}, 10, 128,
                 {0x00, 0x3F}, {0x80, 0xBF}},
        TRowCase{"3-bit samples straddle bytes", csG, csG, 3, 8, None, None, {0xE2, 0x80}, 3, 255, Bytes(3),
                 {255, 0, 182}},
        TRowCase{"grey and alpha takes every second byte", csGA, csG, 8, 8, None, None, {10, 1, 20, 2, 30, 3}, 3, 255,
                 Bytes(3), {10, 20, 30}},
        TRowCase{"16-bit grey reduced after the swap", csG, csG, 16, 8, Swap, None, {0x01, 0x00, 0xFF, 0xFF}, 2, 255,
                 Bytes(2), {0, 255}},
        TRowCase{"grey and alpha widened", csGA, csG, 8, 16, Swap, None, {1, 9, 2, 9}, 2, 255, Bytes(4),
                 {1, 1, 2, 2}},
        TRowCase{"16-bit grey masked", csG, csG, 16, 16, None, None, {1, 2}, 2, 64, {9, 9, 9, 9}, {9, 9, 1, 2}},
        TRowCase{"16-bit indices swapped", csIndexed, csIndexed, 16, 16, Swap, None, {1, 2, 3, 4}, 2, 255, Bytes(4),
                 {2, 1, 4, 3}},
        TRowCase{"16-bit indices into 4 bits", csIndexed, csIndexed, 16, 4, None, None, {0xFF, 0xFF, 0x11, 0x11}, 2, 255,
                 Bytes(1), {0xF1}},
        TRowCase{"3-bit index into 16 bits, swapped", csIndexed, csIndexed, 3, 16, Swap, None, {0x20}, 1, 255,
                 Bytes(2), {0x24, 0x92}}),
    CaseName);

// 16-bit samples as the bytes of a little-endian row.
Bytes Words(std::initializer_list<std::uint16_t> Values) {
  // Many of the values are written as v * 257, because 65535 = 255 * 257: an 8-bit v widened to 16
  // bits is v * 257, with both bytes equal to v. 254 * 257 = 65278 is stored as 0xFE, 0xFE.
  Bytes Row;
  for (std::uint16_t V : Values) {
    // The low byte goes first: 40000 = 0x9C40 becomes 0x40, 0x9C.
    Row.push_back(static_cast<std::uint8_t>(V));
    Row.push_back(static_cast<std::uint8_t>(V >> 8));
  }
  return Row;
}

// With both options the first sample spans its whole range for L from 0 to 100, and a chroma of
// zero is stored as 128, or 32768 in 16 bits. Without them an 8-bit L is taken as it is and chroma
// is signed, so 0x80 is -128 and 0x7F is 127. The greys expected are linear: L 50 gives ((50 + 16)
// / 116)^3 = 0.184, and 0.184 * 255 rounds to 47. L 5 lies on the straight part of the curve near
// black: 5 / 903.3 * 255 is about 1.4, which gives 1.
const TConvertOptions LabBoth{coLabByteRange, coLabChromaOffset};
// Luma weights for red, green and blue, which add up to 1; the PhotoYCC cases pass them and the
// YCbCr cases keep the defaults. PhotoYCC is grey where its chroma samples are 156 and 137, in 16
// bits 156 * 257 = 40092 and 137 * 257 = 35209. The 16-bit grey also shows luma scaled by 1.3584,
// from 10000 to 13584.
const std::vector<float> PhotoCD{0.2125f, 0.7154f, 0.0721f};

// Colour arithmetic: YCbCr and PhotoYCC through the chroma tables, CMYK in
// integers, CIE L*a*b* in floating point.
INSTANTIATE_TEST_SUITE_P(
    ColourArithmetic, RowConversion,
    ::testing::Values(
        TRowCase{"YCbCr grey", csYCbCr, csBGR, 8, 8, None, None, {128, 128, 128}, 1, 255, Bytes(3), {128, 128, 128}},
        TRowCase{"YCbCr white", csYCbCr, csBGR, 8, 8, None, None, {255, 128, 128}, 1, 255, Bytes(3), {255, 255, 255}},
        TRowCase{"YCbCr red", csYCbCr, csRGB, 8, 8, None, None, {76, 85, 255}, 1, 255, Bytes(3), {254, 0, 0}},
        TRowCase{"YCbCr red into BGR", csYCbCr, csBGR, 8, 8, None, None, {76, 85, 255}, 1, 255, Bytes(3), {0, 0, 254}},
        TRowCase{"YCbCr red widened", csYCbCr, csRGB, 8, 16, None, None, {76, 85, 255}, 1, 255, Bytes(6),
                 Words({254 * 257, 0, 0})},
        TRowCase{"YCbCr reduced to 8 bits first", csYCbCr, csRGB, 16, 8, None, None, Words({76 * 257, 85 * 257, 65535}),
                 1, 255, Bytes(3), {254, 0, 0}},
        TRowCase{"YCbCr 16 bits swapped", csYCbCr, csRGB, 16, 8, Swap, None, {0x4C, 0x4C, 0x55, 0x55, 0xFF, 0xFF}, 1,
                 255, Bytes(3), {254, 0, 0}},
        TRowCase{"YCbCr 16 into 16 bits, grey", csYCbCr, csRGB, 16, 16, None, None, Words({40000, 32768, 32768}), 1,
                 255, Bytes(6), Words({40000, 40000, 40000})},
        TRowCase{"YCbCr 16 into 16 bits, red", csYCbCr, csRGB, 16, 16, None, None, Words({19595, 32768, 65535}), 1, 255,
                 Bytes(6), Words({65534, 0, 19595})},
        TRowCase{"YCbCr leaves the fourth byte and unselected pixels", csYCbCr, csBGRA, 8, 8, None, None,
                 {255, 128, 128, 0, 128, 128}, 4, 0x50, Bytes(16, 0xEE),
                 {0xEE, 0xEE, 0xEE, 0xEE, 255, 255, 255, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 0, 0xEE}},
        TRowCase{"PhotoYCC grey", csPhotoYCC, csBGR, 8, 8, None, None, {128, 156, 137}, 1, 255, Bytes(3),
                 {128, 128, 128}, PhotoCD},
        TRowCase{"PhotoYCC zero", csPhotoYCC, csRGB, 8, 8, None, None, {0, 0, 0}, 1, 255, Bytes(3), {0, 93, 0},
                 PhotoCD},
        TRowCase{"PhotoYCC 16 into 16 bits, grey", csPhotoYCC, csRGB, 16, 16, None, None, Words({10000, 40092, 35209}),
                 1, 255, Bytes(6), Words({13584, 13584, 13584}), PhotoCD},
        TRowCase{"PhotoYCC 16 into 16 bits, zero", csPhotoYCC, csRGB, 16, 16, None, None, Words({0, 0, 0}), 1, 255,
                 Bytes(6), Words({0, 49894, 0}), PhotoCD},
        TRowCase{"CMYK no ink is white", csCMYK, csRGB, 8, 8, None, None, {0, 0, 0, 0}, 1, 255, Bytes(3),
                 {255, 255, 255}},
        TRowCase{"CMYK full cyan has no red", csCMYK, csRGB, 8, 8, None, None, {255, 0, 0, 0}, 1, 255, Bytes(3),
                 {0, 255, 255}},
        TRowCase{"CMYK full black whatever the inks", csCMYK, csBGR, 8, 8, None, None, {12, 200, 255, 255}, 1, 255,
                 Bytes(3), {0, 0, 0}},
        TRowCase{"CMYK half cyan, half black", csCMYK, csRGB, 8, 8, None, None, {128, 0, 0, 128}, 1, 255, Bytes(3),
                 {63, 127, 127}},
        TRowCase{"CMYK 8 bits widened", csCMYK, csRGB, 8, 16, None, None, {128, 0, 0, 128}, 1, 255, Bytes(6),
                 Words({63 * 257, 127 * 257, 127 * 257})},
        TRowCase{"CMYK 16 into 8 bits", csCMYK, csRGB, 16, 8, None, None, Words({32768, 0, 0, 32768}), 1, 255, Bytes(3),
                 {64, 128, 128}},
        TRowCase{"CMYK 16 into 16 bits", csCMYK, csRGB, 16, 16, None, None, Words({32768, 0, 0, 32768}), 1, 255,
                 Bytes(6), Words({16383, 32767, 32767})},
        TRowCase{"CMYK 16 bits swapped", csCMYK, csRGB, 16, 16, Swap, None, {0x80, 0, 0, 0, 0, 0, 0x80, 0}, 1, 255,
                 Bytes(6), Words({16383, 32767, 32767})},
        TRowCase{"CMYK into BGRA leaves the fourth byte", csCMYK, csBGRA, 8, 8, None, None,
                 {0, 0, 255, 0, 0, 0, 0, 255}, 2, 255, Bytes(8, 0xEE), {0, 255, 255, 0xEE, 0, 0, 0, 0xEE}},
        TRowCase{"CMYK with mask 85", csCMYK, csRGB, 8, 8, None, None, {0, 0, 0, 0, 255, 255, 255, 255}, 4, 85,
                 Bytes(12, 0xEE), {0xEE, 0xEE, 0xEE, 255, 255, 255, 0xEE, 0xEE, 0xEE, 0, 0, 0}},
        TRowCase{"Lab white", csCIELab, csBGR, 8, 8, LabBoth, None, {255, 128, 128}, 1, 255, Bytes(3), {255, 255, 255}},
        TRowCase{"Lab black", csCIELab, csBGR, 8, 8, LabBoth, None, {0, 128, 128}, 1, 255, Bytes(3), {0, 0, 0}},
        TRowCase{"Lab L 50", csCIELab, csBGR, 8, 8, None, None, {50, 0, 0}, 1, 255, Bytes(3), {47, 47, 47}},
        TRowCase{"Lab L 5", csCIELab, csBGR, 8, 8, None, None, {5, 0, 0}, 1, 255, Bytes(3), {1, 1, 1}},
        TRowCase{"Lab signed chroma", csCIELab, csRGB, 8, 8, None, None, {50, 0x80, 0x7F}, 1, 255, Bytes(3),
                 {0, 81, 0}},
        TRowCase{"Lab widened", csCIELab, csBGR, 8, 16, None, None, {50, 0, 0}, 1, 255, Bytes(6),
                 Words({47 * 257, 47 * 257, 47 * 257})},
        TRowCase{"Lab 16 bits, white", csCIELab, csBGR, 16, 8, LabBoth, None, Words({65535, 32768, 32768}), 1, 255,
                 Bytes(3), {255, 255, 255}},
        TRowCase{"Lab 16 bits, signed chroma in 1/256", csCIELab, csRGB, 16, 8, Swap + TConvertOptions{coLabByteRange},
                 None, {0x80, 0, 0x80, 0, 0x7F, 0xFF}, 1, 255, Bytes(3), {0, 81, 0}},
        TRowCase{"Lab far beyond white is clamped", csCIELab, csRGB, 16, 8, None, None, Words({65535, 0x7FFF, 0x8000}), 1, 255,
                 Bytes(3), {255, 255, 255}},
        TRowCase{"4-bit CMYK writes nothing", csCMYK, csRGB, 4, 8, None, None, {0x12, 0x34}, 1, 255, Bytes(3, 7),
                 Bytes(3, 7)}),
    CaseName);

// The planes follow the order of the source scheme, here red, green, blue, alpha. The first pixel
// takes element 0 of each plane, 1, 2, 3, 7, and is written as blue, green, red, alpha: 3, 2, 1,
// 7. No depth is set, so this also relies on the manager starting at 8 bits on both sides.
TEST(RowConverters, PlanarRowsTakeOnePlanePerSample) {
  TColorManager CM;
  SetSchemes(CM, csRGBA, csBGRA);
  const std::uint8_t R[] = {1, 4}, G[] = {2, 5}, B[] = {3, 6}, A[] = {7, 8};
  const void* Planes[] = {R, G, B, A};
  std::uint8_t Target[8] = {};
  CM.ConvertRow(Planes, Target, 2);
  EXPECT_EQ(Bytes(Target, Target + 8), (Bytes{3, 2, 1, 7, 6, 5, 4, 8}));
}

TEST(RowConverters, PlanarSixteenBitRowsWithAMask) {
  TColorManager CM;
  SetSchemes(CM, csBGR, csBGR);
  CM.SetSourceBitsPerSample(16);
  const std::uint16_t B[] = {0xFFFF}, G[] = {0x0101}, R[] = {0};
  const void* Planes[] = {B, G, R};
  std::uint8_t Target[6] = {9, 9, 9, 9, 9, 9};
  // Mask 64 selects only column 1 of the two. Each plane holds a single sample, so a plane must
  // advance on selected columns only; indexing it by target column would read past its end. The
  // words reduce to 65535 / 257 = 255, 257 / 257 = 1 and 0.
  CM.ConvertRow(Planes, Target, 2, 64);
  EXPECT_EQ(Bytes(Target, Target + 6), (Bytes{9, 9, 9, 255, 1, 0}));
}

// Photoshop hands CMYK as four planes and L*a*b* as three, with a mask as
// interlaced readers do.
TEST(RowConverters, PlanarArithmeticRows) {
  TColorManager CM;
  SetSchemes(CM, csCMYK, csBGR);
  // Each colour is (255 - ink) * (255 - black) / 255 in whole numbers. Full cyan without black
  // removes red alone, and full black gives 0 whatever the inks.
  const std::uint8_t C[] = {255, 0}, M[] = {0, 0}, Y[] = {0, 0}, K[] = {0, 255};
  const void* Inks[] = {C, M, Y, K};
  std::uint8_t Target[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  // 0xA0 is binary 10100000, so the two source pixels go to columns 0 and 2, and column 1 keeps
  // its 9s. Cyan appears as 255, 255, 0 because the target starts with blue.
  CM.ConvertRow(Inks, Target, 3, 0xA0);
  EXPECT_EQ(Bytes(Target, Target + 9), (Bytes{255, 255, 0, 9, 9, 9, 0, 0, 0}));

  // The same manager is set up again, going from four planes to three. The depth and the options
  // must follow the new source too, or the 16-bit words would be read as 8-bit samples and 32768
  // would not count as zero chroma.
  SetSchemes(CM, csCIELab, csBGR);
  CM.SetSourceBitsPerSample(16);
  CM.SourceOptions = {coLabByteRange, coLabChromaOffset};
  const std::uint16_t L[] = {65535, 0}, A[] = {32768, 32768}, B[] = {32768, 32768};
  const void* Lab[] = {L, A, B};
  CM.ConvertRow(Lab, Target, 2);
  // Only two pixels are converted this time, so the last three bytes still belong to the previous
  // row and are left out. L of 65535 is 100, which is white, and L of 0 is black.
  EXPECT_EQ(Bytes(Target, Target + 6), (Bytes{255, 255, 255, 0, 0, 0}));
}


}  // namespace
