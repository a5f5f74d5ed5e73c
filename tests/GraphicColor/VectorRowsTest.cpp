// Whole 8-bit YCbCr, PhotoYCC and CMYK rows take vector code on processors
// that have it; it must give exactly the bytes of the table and integer
// paths for every sample combination, in every layout it takes. The
// reference is the same row converted 15 pixels at a time, which the vector
// code never takes (it works in groups of 16).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphicColor/ColorTesting.h"
#include "GraphicColor/GraphicColor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TLayout {
  bool Planar;
  TColorScheme Target;  // RGB, BGR, or with alpha: 4-byte pixels whose fourth byte stays
};

// A row of Count pixels, Samples wide, where Sample(J, K) is sample K of
// pixel J, interleaved or as planes; the target starts as a pattern, so that
// a lost fourth byte shows.
struct TRow {
  std::vector<Bytes> Planes;
  std::vector<const void*> Pointers;

  template <class F>
  TRow(bool Planar, int Samples, std::uint32_t Count, F Sample) {
    Planes.assign(Planar ? Samples : 1, Bytes(std::size_t(Count) * (Planar ? 1 : Samples)));
    for (std::uint32_t J = 0; J < Count; ++J)
      for (int K = 0; K < Samples; ++K)
        (Planar ? Planes[K][J] : Planes[0][std::size_t(J) * Samples + K]) = Sample(J, K);
    for (const Bytes& Plane : Planes) Pointers.push_back(Plane.data());
  }

  const void* At(std::size_t Plane, std::uint32_t Pixel, int Samples) const {
    return Planes[Plane].data() + std::size_t(Pixel) * (Planes.size() == 1 ? Samples : 1);
  }
};

Bytes Pattern(std::size_t Size) {
  Bytes Target(Size);
  for (std::size_t I = 0; I < Size; ++I) Target[I] = static_cast<std::uint8_t>(I * 37 + I / 5);
  return Target;
}

// The row converted whole and converted in pieces of 15 pixels; the index
// of the first pixel where they differ, or Count.
std::uint32_t FirstDifference(TColorManager& CM, const TRow& Row, int Samples, std::uint32_t Count) {
  const std::size_t PixelBytes = CM.TargetRowBytes(1);
  Bytes Whole = Pattern(CM.TargetRowBytes(Count)), Pieces = Whole;
  CM.ConvertRow(Row.Pointers, Whole.data(), Count);
  for (std::uint32_t J = 0; J < Count; J += 15) {
    std::vector<const void*> From;
    for (std::size_t P = 0; P < Row.Pointers.size(); ++P) From.push_back(Row.At(P, J, Samples));
    CM.ConvertRow(From, Pieces.data() + J * PixelBytes, std::min<std::uint32_t>(15, Count - J));
  }
  for (std::uint32_t J = 0; J < Count; ++J)
    if (!std::equal(Whole.begin() + J * PixelBytes, Whole.begin() + (J + 1) * PixelBytes,
                    Pieces.begin() + J * PixelBytes))
      return J;
  return Count;
}

// Every (Cb, Cr) in a row for each Y, and seven pixels more, which the
// pixel walk finishes after the vector code.
constexpr std::uint32_t ChromaPairs = 65536, RowPixels = ChromaPairs + 7;

struct TYCbCrCase {
  const char* Name;
  TColorScheme Source;
  std::vector<float> Weights;
  TLayout Layout;
  bool Vectorised;  // tables with rounding ties cannot be
};

void PrintTo(const TYCbCrCase& Case, std::ostream* Out) { *Out << Case.Name; }

class YCbCrVectorRows : public ::testing::TestWithParam<TYCbCrCase> {};

TEST_P(YCbCrVectorRows, EqualTheTablesForEverySample) {
  const TYCbCrCase& Case = GetParam();
  TColorManager CM;
  SetSchemes(CM, Case.Source, Case.Layout.Target);
  CM.SetYCbCrParameters(Case.Weights, 1, 1);
  CM.PrepareConversion();
  EXPECT_EQ(CM.ChromaTablesVectorised(), Case.Vectorised);
  for (int Y = 0; Y < 256; ++Y) {
    const TRow Row(Case.Layout.Planar, 3, RowPixels, [Y](std::uint32_t J, int K) {
      const std::uint32_t Pair = J % ChromaPairs;
      return static_cast<std::uint8_t>(K == 0 ? Y : K == 1 ? Pair >> 8 : Pair & 255);
    });
    const std::uint32_t J = FirstDifference(CM, Row, 3, RowPixels);
    ASSERT_EQ(J, RowPixels) << "Y " << Y << ", Cb " << (J % ChromaPairs >> 8) << ", Cr " << (J & 255);
  }
}

const std::vector<float> JPEG{0.299f, 0.587f, 0.114f}, Rec709{0.2126f, 0.7152f, 0.0722f},
    PhotoCD{0.2125f, 0.7154f, 0.0721f}, Ties{0.25f, 0.5f, 0.25f};

INSTANTIATE_TEST_SUITE_P(
    Layouts, YCbCrVectorRows,
    ::testing::Values(TYCbCrCase{"JPEG_interleaved_BGR", csYCbCr, JPEG, {false, csBGR}, true},
                      TYCbCrCase{"JPEG_planar_RGBA", csYCbCr, JPEG, {true, csRGBA}, true},
                      TYCbCrCase{"Rec709_interleaved_BGRA", csYCbCr, Rec709, {false, csBGRA}, true},
                      TYCbCrCase{"PhotoYCC_interleaved_RGB", csPhotoYCC, PhotoCD, {false, csRGB}, true},
                      TYCbCrCase{"PhotoYCC_planar_BGR", csPhotoYCC, PhotoCD, {true, csBGR}, true},
                      TYCbCrCase{"Ties_interleaved_BGR", csYCbCr, Ties, {false, csBGR}, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

std::string LayoutName(const TLayout& Layout) {
  const char* Target = Layout.Target == csRGB    ? "RGB"
                       : Layout.Target == csBGR  ? "BGR"
                       : Layout.Target == csRGBA ? "RGBA"
                                                 : "BGRA";
  return std::string(Layout.Planar ? "planar_" : "interleaved_") + Target;
}

void PrintTo(const TLayout& Layout, std::ostream* Out) { *Out << LayoutName(Layout); }

class CMYKVectorRows : public ::testing::TestWithParam<TLayout> {};

// Each ink of a pixel is converted with its K alone, so a row of every
// (ink, K) for cyan, with magenta and yellow other permutations of the
// inks, covers every case of all three.
TEST_P(CMYKVectorRows, EqualTheIntegerPathForEveryInkAndBlack) {
  TColorManager CM;
  SetSchemes(CM, csCMYK, GetParam().Target);
  const TRow Row(GetParam().Planar, 4, RowPixels, [](std::uint32_t J, int K) {
    const std::uint32_t Ink = J % ChromaPairs & 255, Black = J % ChromaPairs >> 8;
    const std::uint32_t Samples[] = {Ink, 255 - Ink, Ink ^ 0x5A, Black};
    return static_cast<std::uint8_t>(Samples[K]);
  });
  const std::uint32_t J = FirstDifference(CM, Row, 4, RowPixels);
  EXPECT_EQ(J, RowPixels) << "ink " << (J & 255) << ", K " << (J % ChromaPairs >> 8);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CMYKVectorRows,
                         ::testing::Values(TLayout{false, csBGR}, TLayout{false, csRGBA}, TLayout{true, csRGB},
                                           TLayout{true, csBGRA}),
                         [](const auto& Info) { return LayoutName(Info.param); });

}  // namespace
