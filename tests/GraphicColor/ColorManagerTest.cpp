#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "GraphicColor/GraphicColor.h"
#include "GraphicStrings.h"

namespace {

struct TLayout {
  TColorScheme Source, Target;
  std::uint8_t SourceBits, TargetBits;
};

void Configure(TColorManager& CM, const TLayout& L) {
  CM.SetSourceColorScheme(L.Source);
  CM.SetTargetColorScheme(L.Target);
  CM.SetSourceBitsPerSample(L.SourceBits);
  CM.SetTargetBitsPerSample(L.TargetBits);
}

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
  EXPECT_EQ(CM.TargetBitsPerSample(), 8);
  CM.SetSourceBitsPerSample(12);  // every depth from 1 to 16 passes
  EXPECT_EQ(CM.SourceBitsPerSample(), 12);
}

TEST(ColorManager, OnlyAChangedValueAsksForANewSelection) {
  TColorManager CM;
  CM.PrepareConversion();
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
  EXPECT_FALSE(CM.Changed());
}

using C = TColorManager;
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
                      TSelection{{csCMY, csBGR, 8, 8}, nullptr},
                      TSelection{{csUnknown, csBGR, 8, 8}, nullptr}));

TEST(ColorManager, IndexedAgainstColourIsRefusedAtEveryRow) {
  for (TLayout L : {TLayout{csIndexed, csBGR, 8, 8}, TLayout{csGA, csGA, 8, 8}, TLayout{csRGB, csG, 8, 8}}) {
    TColorManager CM;
    Configure(CM, L);
    std::uint8_t Row[4] = {};
    EXPECT_EQ(MessageOf([&] { CM.ConvertRow({Row}, Row, 1); }), gesIndexedNotSupported);
    EXPECT_TRUE(CM.Changed());
    EXPECT_EQ(MessageOf([&] { CM.ConvertRow({Row}, Row, 1); }), gesIndexedNotSupported);
  }
}

TEST(ColorManager, AFailedSelectionIsNotRepeated) {
  TColorManager CM;
  Configure(CM, {csCMY, csBGR, 8, 8});
  std::uint8_t Row[3] = {};
  EXPECT_EQ(MessageOf([&] { CM.ConvertRow({Row}, Row, 1); }), gesConversionUnsupported);
  EXPECT_FALSE(CM.Changed());
  EXPECT_EQ(MessageOf([&] { CM.ConvertRow({Row}, Row, 1); }), gesConversionUnsupported);
}

TEST(ColorManager, APlanarRowMustBringEveryPlane) {
  TColorManager CM;
  CM.SetSourceColorScheme(csRGBA);
  std::uint8_t R[1] = {}, G[1] = {}, B[1] = {}, Target[3] = {};
  const void* ThreePlanes[] = {R, G, B};
  EXPECT_EQ(MessageOf([&] { CM.ConvertRow(ThreePlanes, Target, 1); }), gesConversionUnsupported);
}

// Readers hand rows of no pixels with whatever buffers they have, null included.
TEST(ColorManager, AnEmptyRowTouchesNothing) {
  for (TLayout L : {TLayout{csRGB, csBGR, 8, 8}, TLayout{csG, csG, 16, 8}, TLayout{csIndexed, csIndexed, 4, 4}}) {
    TColorManager CM;
    Configure(CM, L);
    CM.ConvertRow({nullptr}, nullptr, 0);
  }
}

TEST(ColorManager, AlphaFollowsTheSchemes) {
  TColorManager CM;
  Configure(CM, {csRGBA, csBGR, 8, 8});
  CM.TargetOptions.Include(coAlpha);
  CM.PrepareConversion();
  EXPECT_TRUE(CM.SourceOptions.Contains(coAlpha));
  EXPECT_FALSE(CM.TargetOptions.Contains(coAlpha));
}

TEST(ColorManager, RowBytesMatchWhatTheConvertersTouch) {
  TColorManager CM;
  Configure(CM, {csRGBA, csBGR, 16, 8});
  EXPECT_EQ(CM.SourceRowBytes(3), 24u);
  EXPECT_EQ(CM.TargetRowBytes(3), 9u);
  Configure(CM, {csIndexed, csIndexed, 1, 4});
  EXPECT_EQ(CM.SourceRowBytes(9), 2u);
  EXPECT_EQ(CM.TargetRowBytes(3), 2u);
  Configure(CM, {csGA, csG, 8, 16});
  EXPECT_EQ(CM.SourceRowBytes(5), 10u);
}

TEST(ColorManager, PixelFormatOfTheLayout) {
  struct {
    std::uint8_t Samples, Bits;
    TPixelFormat Expected;
  } const Cases[] = {{3, 8, pf24bit}, {3, 5, pf15bit}, {4, 8, pf32bit}, {1, 16, pf8bit}, {1, 6, pfCustom},
                     {4, 4, pfCustom}, {1, 1, pf1bit}, {1, 3, pf4bit}, {3, 16, pf24bit}};
  for (const auto& Case : Cases) {
    TColorManager CM;
    CM.SetTargetSamplesPerPixel(Case.Samples);
    CM.SetTargetBitsPerSample(Case.Bits);
    EXPECT_EQ(CM.GetPixelFormat(1), Case.Expected) << int(Case.Samples) << " x " << int(Case.Bits);
    EXPECT_EQ(CM.GetPixelFormat(0), pf24bit) << "the source side is still 3 x 8";
  }
}

TEST(ColorManager, GammaTableRoundsToNearest) {
  TColorManager CM;
  CM.SetGamma(0, 0);
  EXPECT_EQ(CM.MainGamma(), 1.0f);
  EXPECT_EQ(CM.DisplayGamma(), 2.2f);
  EXPECT_EQ(CM.GammaTable()[0], 0);
  EXPECT_EQ(CM.GammaTable()[128], 186);
  EXPECT_EQ(CM.GammaTable()[255], 255);
  CM.SetGamma(1.0f, 1.0f);
  for (int I = 0; I < 256; ++I) ASSERT_EQ(CM.GammaTable()[I], I);
}

TEST(ColorManager, GammaTableOfAPackedTarget) {
  TColorManager CM;
  CM.SetSourceBitsPerSample(4);
  CM.SetTargetBitsPerSample(4);
  CM.SetGamma(1.0f, 1.0f / 2.0f);  // exponent 2 over 16 levels
  for (int I = 0; I <= 15; ++I) EXPECT_EQ(CM.GammaTable()[I], std::nearbyint(I * I / 15.0)) << I;
  const TColorManager Fresh;
  for (int I = 16; I < 256; ++I) ASSERT_EQ(CM.GammaTable()[I], Fresh.GammaTable()[I]) << "entries above 15 keep the first build";
}

TEST(ColorManager, YCbCrParameters) {
  TColorManager CM;
  const float Weights[] = {0.2125f, 0.7154f};
  EXPECT_EQ(MessageOf([&] { CM.SetYCbCrParameters(Weights, 2, 4); }), gesVerticalSubSamplingError);
  EXPECT_EQ(CM.YCbCrCoefficients()[0], 0.2125f) << "weights are stored before the checks";
  EXPECT_EQ(CM.YCbCrCoefficients()[1], 0.7154f);
  EXPECT_EQ(CM.YCbCrCoefficients()[2], 0.114f);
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
  EXPECT_EQ(MulDiv16(65534, 255, 65535), 254);
  EXPECT_EQ(MulDiv16(65535, 255, 65535), 255);
  EXPECT_EQ(MulDiv16(1, 65535, 255), 257);
}

}  // namespace
