/*
 * Checks how a TColorManager chooses and runs a row conversion: which layouts it takes, which
 * message a refusal carries, and what tables, sizes and formats follow from the settings. Most
 * tests set a layout through Configure or SetSchemes, trigger the selection with PrepareConversion
 * or ConvertRow, then look at the output bytes, the chosen converter or Changed. Changed is the
 * state that links the calls: setters raise it, a finished selection clears it, and a refused
 * layout may leave it set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "GraphicColor/ColorTesting.h"
#include "GraphicColor/GraphicColor.h"
#include "GraphicStrings.h"

namespace {

// Schemes and bit depths of both sides. Samples per pixel are not part of it, because SetSchemes
// sets those that belong to the schemes.
struct TLayout {
  TColorScheme Source, Target;
  std::uint8_t SourceBits, TargetBits;
};

// Only stores the layout; the converter is selected by the PrepareConversion or ConvertRow that
// follows. It may be called again on a manager already in use.
void Configure(TColorManager& CM, const TLayout& L) {
  SetSchemes(CM, L.Source, L.Target);
  CM.SetSourceBitsPerSample(L.SourceBits);
  CM.SetTargetBitsPerSample(L.TargetBits);
}

// Runs F and gives the text of the EColorConversionError it raises, so tests can tell one refusal
// from another. Exceptions of other types pass through and fail the test.
std::string MessageOf(const std::function<void()>& F) {
  try {
    F();
  } catch (const EColorConversionError& E) {
    return E.what();
  }
  return "";
}

TEST(ColorManager, ANewManagerTurnsRGBIntoBGR) {
  TColorManager CM;
  // No setter is called, so this shows the defaults the other tests build on: three samples of 8
  // bits, csRGB in and csBGR out.
  const std::uint8_t Source[] = {1, 2, 3, 4, 5, 6};
  std::uint8_t Target[6] = {};
  CM.ConvertRow({Source}, Target, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(Target, Target + 6), (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4}));
}

TEST(ColorManager, SettersRefuseBadValuesBeforeStoring) {
  TColorManager CM;
  EXPECT_EQ(MessageOf([&] { CM.SetSourceSamplesPerPixel(2); }), gesInvalidPixelDepth);
  EXPECT_EQ(CM.SourceSamplesPerPixel(), 3);
  EXPECT_EQ(MessageOf([&] { CM.SetTargetBitsPerSample(0); }), gesInvalidSampleDepth);
  EXPECT_EQ(MessageOf([&] { CM.SetTargetBitsPerSample(17); }), gesInvalidSampleDepth);
  // 0 and 17 lie just outside the accepted depths; after both refusals the default of 8 must still
  // stand.
  EXPECT_EQ(CM.TargetBitsPerSample(), 8);
  CM.SetSourceBitsPerSample(12);  // every depth from 1 to 16 passes
  EXPECT_EQ(CM.SourceBitsPerSample(), 12);
}

TEST(ColorManager, OnlyAChangedValueAsksForANewSelection) {
  TColorManager CM;
  CM.PrepareConversion();
  // These three calls repeat the values a new manager already holds, so Changed must stay false
  // after the preparation above.
  CM.SetSourceBitsPerSample(8);
  CM.SetTargetColorScheme(csBGR);
  CM.SetSourceSamplesPerPixel(3);
  EXPECT_FALSE(CM.Changed());
  CM.SetTargetColorScheme(csRGB);
  EXPECT_TRUE(CM.Changed());
}

struct TSelection {
  TLayout Layout;
  TConversionMethod Expected;  // null: the row is refused with gesConversionUnsupported
};

class Selection : public ::testing::TestWithParam<TSelection> {};

TEST_P(Selection, PicksTheConverterOfTheTable) {
  TColorManager CM;
  Configure(CM, GetParam().Layout);
  CM.PrepareConversion();
  EXPECT_TRUE(CM.RowConversion() == GetParam().Expected);
  // Holds for the null rows too: PrepareConversion does not raise when it finds no converter, and
  // the refusal waits for ConvertRow.
  EXPECT_FALSE(CM.Changed());
}

using C = TColorManager;
// Each row reads source scheme, target scheme, source bits, target bits, then the expected
// converter. Alpha does not change the method: csBGRA to csRGBA expects RowConvertBGR2RGB. Depth
// can: csG to csG takes RowConvertIndexed8 from 4 to 8 bits, RowConvertGray from 16 to 8, and has
// none from 16 to 4.
INSTANTIATE_TEST_SUITE_P(
    ColorManager, Selection,
    ::testing::Values(TSelection{{csIndexed, csIndexed, 16, 16}, &C::RowConvertIndexedBoth16},
                      TSelection{{csIndexed, csIndexed, 16, 4}, &C::RowConvertIndexedSource16},
                      TSelection{{csIndexed, csIndexed, 2, 16}, &C::RowConvertIndexedTarget16},
                      TSelection{{csIndexed, csG, 4, 8}, &C::RowConvertIndexed8},
                      TSelection{{csG, csG, 4, 8}, &C::RowConvertIndexed8},
                      TSelection{{csG, csG, 16, 8}, &C::RowConvertGray},
                      TSelection{{csG, csG, 16, 4}, nullptr},
                      TSelection{{csGA, csG, 8, 8}, &C::RowConvertGray},
                      TSelection{{csGA, csIndexed, 4, 8}, nullptr},
                      TSelection{{csRGBA, csRGB, 8, 8}, &C::RowConvertRGB2RGB},
                      TSelection{{csRGB, csBGRA, 16, 8}, &C::RowConvertRGB2BGR},
                      TSelection{{csBGRA, csRGBA, 8, 16}, &C::RowConvertBGR2RGB},
                      TSelection{{csBGR, csBGR, 8, 8}, &C::RowConvertBGR2BGR},
                      TSelection{{csRGB, csGA, 8, 8}, nullptr},
                      TSelection{{csCMYK, csRGBA, 8, 8}, &C::RowConvertCMYK2RGB},
                      TSelection{{csCMYK, csBGR, 16, 8}, &C::RowConvertCMYK2BGR},
                      TSelection{{csCIELab, csRGB, 8, 8}, &C::RowConvertCIELAB2RGB},
                      TSelection{{csCIELab, csBGRA, 8, 16}, &C::RowConvertCIELAB2BGR},
                      TSelection{{csYCbCr, csRGB, 8, 8}, &C::RowConvertYCbCr2RGB},
                      TSelection{{csYCbCr, csBGR, 4, 8}, &C::RowConvertYCbCr2BGR},
                      TSelection{{csPhotoYCC, csRGBA, 8, 8}, &C::RowConvertPhotoYCC2RGB},
                      TSelection{{csPhotoYCC, csBGR, 16, 16}, &C::RowConvertPhotoYCC2BGR},
                      TSelection{{csYCbCr, csCMYK, 8, 8}, nullptr},
                      TSelection{{csCMY, csBGR, 8, 8}, nullptr},
                      TSelection{{csUnknown, csBGR, 8, 8}, nullptr}));

TEST(ColorManager, IndexedAgainstColourIsRefusedAtEveryRow) {
  for (TLayout L : {TLayout{csIndexed, csBGR, 8, 8}, TLayout{csGA, csGA, 8, 8}, TLayout{csRGB, csG, 8, 8}}) {
    TColorManager CM;
    Configure(CM, L);
    std::uint8_t Row[4] = {};
    EXPECT_EQ(MessageOf([&] { CM.ConvertRow({Row}, Row, 1); }), gesIndexedNotSupported);
    // This refusal leaves the flag set, so the second row runs the selection again and has to
    // raise the same message.
    EXPECT_TRUE(CM.Changed());
    EXPECT_EQ(MessageOf([&] { CM.ConvertRow({Row}, Row, 1); }), gesIndexedNotSupported);
  }
}

// Readers size their rows from the samples they declare and the converters
// step by the samples of the schemes: a layout where the two disagree is
// refused at the selection, and at every row after it, before a row is read.
TEST(ColorManager, SamplesMustBeThoseOfTheSchemes) {
  // One side of each case is right and the other wrong: the first eight miscount the source
  // samples, the last three the target samples.
  struct {
    TColorScheme Source;
    std::uint8_t SourceSamples;
    TColorScheme Target;
    std::uint8_t TargetSamples;
  } const Cases[] = {
      {csRGB, 1, csBGR, 3},      {csRGB, 4, csBGR, 3},     {csRGBA, 3, csBGRA, 4}, {csCMYK, 3, csBGR, 3},
      {csYCbCr, 1, csBGR, 3},    {csCIELab, 1, csRGB, 3},  {csPhotoYCC, 4, csBGR, 3}, {csG, 3, csG, 1},
      {csIndexed, 1, csIndexed, 3}, {csRGB, 3, csBGRA, 3}, {csCMYK, 4, csRGB, 4},
  };
  for (const auto& Case : Cases) {
    TColorManager CM;
    // Scheme and samples are set one by one, since SetSchemes would bring matching samples along.
    CM.SetSourceColorScheme(Case.Source);
    CM.SetSourceSamplesPerPixel(Case.SourceSamples);
    CM.SetTargetColorScheme(Case.Target);
    CM.SetTargetSamplesPerPixel(Case.TargetSamples);
    EXPECT_EQ(MessageOf([&] { CM.PrepareConversion(); }), gesInvalidPixelDepth) << Case.Source << " " << Case.Target;
    // With the flag still set, the ConvertRow below selects again and meets the same refusal
    // before it reads Row.
    EXPECT_TRUE(CM.Changed());
    std::uint8_t Row[16] = {};
    EXPECT_EQ(MessageOf([&] { CM.ConvertRow({Row}, Row, 1); }), gesInvalidPixelDepth);
    // The same schemes with their own samples are taken.
    SetSchemes(CM, Case.Source, Case.Target);
    // The same manager must recover from the refusal once its layout is consistent.
    CM.PrepareConversion();
    EXPECT_FALSE(CM.Changed());
  }
}

TEST(ColorManager, AFailedSelectionIsNotRepeated) {
  TColorManager CM;
  Configure(CM, {csCMY, csBGR, 8, 8});
  std::uint8_t Row[3] = {};
  EXPECT_EQ(MessageOf([&] { CM.ConvertRow({Row}, Row, 1); }), gesConversionUnsupported);
  // Finding no converter counts as a finished selection, unlike a wrong sample count: the flag is
  // cleared, and the second row is refused from the stored result.
  EXPECT_FALSE(CM.Changed());
  EXPECT_EQ(MessageOf([&] { CM.ConvertRow({Row}, Row, 1); }), gesConversionUnsupported);
}

TEST(ColorManager, APlanarRowMustBringEveryPlane) {
  TColorManager CM;
  SetSchemes(CM, csRGBA, csBGR);
  std::uint8_t R[1] = {}, G[1] = {}, B[1] = {}, Target[3] = {};
  // csRGBA has four samples, so three planes are one short, even though the csBGR target has no
  // place for alpha.
  const void* ThreePlanes[] = {R, G, B};
  EXPECT_EQ(MessageOf([&] { CM.ConvertRow(ThreePlanes, Target, 1); }), gesConversionUnsupported);
}

// Readers hand rows of no pixels with whatever buffers they have, null included.
TEST(ColorManager, AnEmptyRowTouchesNothing) {
  for (TLayout L : {TLayout{csRGB, csBGR, 8, 8}, TLayout{csG, csG, 16, 8}, TLayout{csIndexed, csIndexed, 4, 4}}) {
    TColorManager CM;
    Configure(CM, L);
    // The layouts lead to a colour, a grey and an indexed conversion. A converter that read a byte
    // ahead of its pixel loop would fault on the null pointers.
    CM.ConvertRow({nullptr}, nullptr, 0);
  }
}

// A CMYK row is planar only with its four planes: fewer pointers are read
// as one interleaved row from the first; the other schemes need all three.
TEST(ColorManager, PlanesOfTheArithmeticSchemes) {
  TColorManager CM;
  Configure(CM, {csCMYK, csRGB, 8, 8});
  // One pixel of full cyan, which must come out with red 0 and green and blue 255.
  const std::uint8_t Interleaved[] = {255, 0, 0, 0}, Unused[1] = {};
  std::uint8_t Target[3] = {};
  const void* Three[] = {Interleaved, Unused, Unused};
  CM.ConvertRow(Three, Target, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(Target, Target + 3), (std::vector<std::uint8_t>{0, 255, 255}));

  Configure(CM, {csYCbCr, csRGB, 8, 8});
  // Two pointers fit neither form of a YCbCr row: one would be an interleaved row, three would be
  // its planes.
  const void* Two[] = {Interleaved, Unused};
  EXPECT_EQ(MessageOf([&] { CM.ConvertRow(Two, Target, 1); }), gesConversionUnsupported);
}

TEST(ColorManager, ChromaTablesOfTheDefaultWeights) {
  TColorManager CM;
  Configure(CM, {csYCbCr, csBGR, 8, 8});
  EXPECT_TRUE(CM.CrToRedTable().empty()) << "built by the selection, not before";
  CM.PrepareConversion();
  // Entry 128 is neutral chroma and adds nothing. With a red weight of 0.299 the red factor is 2 *
  // (1 - 0.299) = 1.402, so entry 0 is -128 * 1.402 = -179.5, stored as -179, and entry 255 is 127
  // * 1.402 = 178. The green tables fall as chroma rises, because more red or blue takes green
  // away.
  struct {
    const std::vector<std::int32_t>& Table;
    std::int32_t First, Centre, Last;
  } const Cases[] = {{CM.CrToRedTable(), -179, 0, 178},
                     {CM.CbToBlueTable(), -227, 0, 225},
                     {CM.CrToGreenTable(), 91, 0, -91},
                     {CM.CbToGreenTable(), 44, 0, -44}};
  for (const auto& Case : Cases) {
    ASSERT_EQ(Case.Table.size(), 256u);
    EXPECT_EQ(Case.Table[0], Case.First);
    EXPECT_EQ(Case.Table[128], Case.Centre);
    EXPECT_EQ(Case.Table[255], Case.Last);
  }
}

// YCbCr (76, 85, 255) is red with the default weights; with PhotoYCC's
// centres the same samples are something else.
TEST(ColorManager, ChromaTablesLastUntilTheLayoutChanges) {
  TColorManager CM;
  Configure(CM, {csYCbCr, csRGB, 8, 8});
  const std::uint8_t Red[] = {76, 85, 255};
  std::uint8_t Target[3] = {};
  auto Convert = [&] {
    CM.ConvertRow({Red}, Target, 1);
    return std::vector<std::uint8_t>(Target, Target + 3);
  };
  const std::vector<std::uint8_t> Before = Convert();
  // Red is luma 76 plus 178 from the last entry of the red table; green and blue end at 0.
  EXPECT_EQ(Before, (std::vector<std::uint8_t>{254, 0, 0}));
  const float Weights[] = {0.2125f, 0.7154f, 0.0721f};
  CM.SetYCbCrParameters(Weights, 2, 2);
  EXPECT_EQ(Convert(), Before) << "weights set after the selection wait for a change of layout";
  // The layout ends where it began, but each call changes the value and raises the flag, so the
  // next row rebuilds the tables with the new weights.
  CM.SetTargetColorScheme(csRGBA);
  CM.SetTargetColorScheme(csRGB);
  // The red factor is now 2 * (1 - 0.2125) = 1.575: 76 + 127 * 1.575 = 276 is clamped to 255.
  // Green becomes 76 - 59 + 8 = 25.
  EXPECT_EQ(Convert(), (std::vector<std::uint8_t>{255, 25, 0}));
  CM.SetSourceColorScheme(csPhotoYCC);
  // Entry 156 is 28 above the centre of 128, and 28 * 2 * (1 - 0.0721) = 51.96 rounds to 52. For
  // csPhotoYCC the blue centre is 156 itself, hence the 0 after the rebuild.
  EXPECT_EQ(CM.CbToBlueTable()[156], 52) << "the old tables until the next row";
  EXPECT_EQ(Convert(), (std::vector<std::uint8_t>{255, 34, 0}));
  EXPECT_EQ(CM.CbToBlueTable()[156], 0);
}

// Weights come from files: a green weight of 0, or none at all, must not
// make the tables or the 16-bit arithmetic overflow.
TEST(ColorManager, WeightsFromAFileCannotBreakTheArithmetic) {
  const float NaN = std::nanf("");
  for (std::vector<float> Weights : {std::vector<float>{0.299f, 0.0f, 0.114f}, std::vector<float>{0.0f, 0.0f, 0.0f},
                                     std::vector<float>{NaN, NaN, NaN}, std::vector<float>{-1e30f, 1e-30f, 1e30f}}) {
    for (std::uint8_t Bits : {8, 16}) {
      TColorManager CM;
      Configure(CM, {csYCbCr, csRGB, Bits, Bits});
      // Set before the first row, so the selection inside ConvertRow builds its tables from these
      // weights.
      CM.SetYCbCrParameters(Weights, 1, 1);
      // Three pixels of three samples take all 18 bytes at 16 bits and the first nine at 8 bits.
      const std::uint8_t Row[] = {0, 255, 128, 0, 255, 128, 0, 255, 128, 0, 255, 128, 0, 255, 128, 0, 255, 128};
      std::uint8_t Target[18] = {};
      CM.ConvertRow({Row}, Target, 3);
      // The factor behind this table divides by the green weight, so a weight of 0 shows here
      // first. The converted pixels are not compared, as such weights have no right answer.
      for (std::int32_t V : CM.CrToGreenTable()) EXPECT_LE(std::abs(V), 65536);
    }
  }
}

TEST(ColorManager, AlphaFollowsTheSchemes) {
  TColorManager CM;
  Configure(CM, {csRGBA, csBGR, 8, 8});
  // Asks for an alpha that csBGR does not have. The selection sets coAlpha on each side from its
  // scheme, so the request is dropped and the source gains the option.
  CM.TargetOptions.Include(coAlpha);
  CM.PrepareConversion();
  EXPECT_TRUE(CM.SourceOptions.Contains(coAlpha));
  EXPECT_FALSE(CM.TargetOptions.Contains(coAlpha));
}

TEST(ColorManager, RowBytesMatchWhatTheConvertersTouch) {
  TColorManager CM;
  Configure(CM, {csRGBA, csBGR, 16, 8});
  // 3 pixels of 4 samples at 2 bytes make 24; the target has 3 pixels of 3 single bytes.
  EXPECT_EQ(CM.SourceRowBytes(3), 24u);
  EXPECT_EQ(CM.TargetRowBytes(3), 9u);
  Configure(CM, {csIndexed, csIndexed, 1, 4});
  // Packed rows round up to whole bytes: 9 pixels of 1 bit need 2 bytes, as do 3 pixels of 4 bits.
  EXPECT_EQ(CM.SourceRowBytes(9), 2u);
  EXPECT_EQ(CM.TargetRowBytes(3), 2u);
  Configure(CM, {csGA, csG, 8, 16});
  EXPECT_EQ(CM.SourceRowBytes(5), 10u);
}

TEST(ColorManager, PixelFormatOfTheLayout) {
  // Samples of 16 bits give the format of 8-bit ones, so 3 x 16 is pf24bit. A single 3-bit sample
  // goes up to pf4bit, while 6 bits has no format and gives pfCustom.
  struct {
    std::uint8_t Samples, Bits;
    TPixelFormat Expected;
  } const Cases[] = {{3, 8, pf24bit}, {3, 5, pf15bit}, {4, 8, pf32bit}, {1, 16, pf8bit}, {1, 6, pfCustom},
                     {4, 4, pfCustom}, {1, 1, pf1bit}, {1, 3, pf4bit}, {3, 16, pf24bit}};
  for (const auto& Case : Cases) {
    TColorManager CM;
    CM.SetTargetSamplesPerPixel(Case.Samples);
    CM.SetTargetBitsPerSample(Case.Bits);
    // Argument 1 asks for the target side and 0 for the source side.
    EXPECT_EQ(CM.GetPixelFormat(1), Case.Expected) << int(Case.Samples) << " x " << int(Case.Bits);
    EXPECT_EQ(CM.GetPixelFormat(0), pf24bit) << "the source side is still 3 x 8";
  }
}

TEST(ColorManager, GammaTableRoundsToNearest) {
  TColorManager CM;
  // Zero gammas are replaced by 1.0 and 2.2. Entry 128 is then 255 * (128 / 255) ^ (1 / 2.2) =
  // 186.4, stored as 186.
  CM.SetGamma(0, 0);
  EXPECT_EQ(CM.MainGamma(), 1.0f);
  EXPECT_EQ(CM.DisplayGamma(), 2.2f);
  EXPECT_EQ(CM.GammaTable()[0], 0);
  EXPECT_EQ(CM.GammaTable()[128], 186);
  EXPECT_EQ(CM.GammaTable()[255], 255);
  // Two gammas of 1 give exponent 1, so each entry maps to itself.
  CM.SetGamma(1.0f, 1.0f);
  for (int I = 0; I < 256; ++I) ASSERT_EQ(CM.GammaTable()[I], I);
}

TEST(ColorManager, GammaTableOfAPackedTarget) {
  TColorManager CM;
  CM.SetSourceBitsPerSample(4);
  CM.SetTargetBitsPerSample(4);
  CM.SetGamma(1.0f, 1.0f / 2.0f);  // exponent 2 over 16 levels
  // 15 * (I / 15) ^ 2 is I * I / 15: entry 7 is 49 / 15 = 3.27, stored as 3.
  for (int I = 0; I <= 15; ++I) EXPECT_EQ(CM.GammaTable()[I], std::nearbyint(I * I / 15.0)) << I;
  // An untouched manager supplies the table as first built, to compare the entries that 4-bit
  // samples cannot reach.
  const TColorManager Fresh;
  for (int I = 16; I < 256; ++I) ASSERT_EQ(CM.GammaTable()[I], Fresh.GammaTable()[I]) << "entries above 15 keep the first build";
}

TEST(ColorManager, YCbCrParameters) {
  TColorManager CM;
  // Two weights leave the third at its default, which is why 0.114 is expected below.
  const float Weights[] = {0.2125f, 0.7154f};
  EXPECT_EQ(MessageOf([&] { CM.SetYCbCrParameters(Weights, 2, 4); }), gesVerticalSubSamplingError);
  EXPECT_EQ(CM.YCbCrCoefficients()[0], 0.2125f) << "weights are stored before the checks";
  EXPECT_EQ(CM.YCbCrCoefficients()[1], 0.7154f);
  EXPECT_EQ(CM.YCbCrCoefficients()[2], 0.114f);
  // The refused call stores neither factor, although its weights have already been taken over.
  EXPECT_EQ(CM.HSubSampling(), 1);
  EXPECT_EQ(MessageOf([&] { CM.SetYCbCrParameters(Weights, 3, 1); }), gesInvalidSubSampling);
  CM.SetYCbCrParameters(Weights, 4, 2);
  EXPECT_EQ(CM.HSubSampling(), 4);
  EXPECT_EQ(CM.VSubSampling(), 2);
}

TEST(ColorManager, ClampByteAndMulDiv16) {
  EXPECT_EQ(ClampByte(-5), 0);
  EXPECT_EQ(ClampByte(256), 255);
  EXPECT_EQ(ClampByte(77), 77);
  // The exact quotient is 254.996, so the division truncates, where MulDiv would round to 255.
  EXPECT_EQ(MulDiv16(65534, 255, 65535), 254);
  EXPECT_EQ(MulDiv16(65535, 255, 65535), 255);
  // Widens a byte to 16 bits by a factor of 65535 / 255 = 257.
  EXPECT_EQ(MulDiv16(1, 65535, 255), 257);
}

}  // namespace
