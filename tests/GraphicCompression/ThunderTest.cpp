/*
 * Decodes short hand-made code strings at a given row width and compares the whole output buffer,
 * then sends random codes through decoders of four widths. Two 4-bit pixels share an output byte,
 * the first in its high half, and the cases pin down how runs and deltas behave where a row, the
 * buffer or the input ends.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "GraphicCompression/DecoderTesting.h"
#include "GraphicCompression/Thunder.h"

namespace {

constexpr std::uint8_t U = Untouched;

struct TThunderCase {
  const char* Name;
  std::uint32_t Width;  // pixels
  TBytes Input;
  TBytes Expected;  // the whole output buffer afterwards
};

void PrintTo(const TThunderCase& Case, std::ostream* Stream) { *Stream << Case.Name; }

// Code bytes: 11 raw pixel, 00 run of the last pixel, 01 three 2-bit deltas,
// 10 two 3-bit deltas.
const TThunderCase Cases[] = {
    {"OddRunFromAnEvenPixelClearsTheLowNibble", 5, {0xC7, 0xC7, 0x03}, {0x77, 0x77, 0x70}},
    {"RunFromAnOddPixel", 4, {0xC7, 0x03}, {0x77, 0x77}},
    // 2-bit fields 3 (-1), 2 (none), 1 (+1); 3-bit fields 5 (-3), 4 (none)
    {"DeltasWrapWithinFourBitsAndSkipFields", 4, {0x79, 0xAC}, {0xF0, 0xD0}},
    {"ThreeBitDeltasUpward", 3, {0xC3, 0x93}, {0x35, 0x80}},  // +2, +3
    // width 3: every row starts on a byte and from pixel value 0
    {"OddWidthRowsStartOnBytesFromZero", 3, {0xC9, 0x02, 0x5A}, {0x99, 0x90, 0x10, U}},
    {"RunPastTheRowEndIsCut", 2, {0xC3, 0x3F, 0xC5}, {0x33, 0x50}},
    {"RunPastTheBufferEndIsCut", 2, {0xC3, 0x3F}, {0x33}},
    {"InputEndingLeavesTheRest", 4, {0xC1}, {0x10, U, U, U}},
};

class ThunderDecoding : public ::testing::TestWithParam<TThunderCase> {};

// For example 0x79 is 01 11 10 01: the delta -1 takes the starting value 0 to 15, the second field
// gives no pixel, and +1 wraps back to 0, so the byte is 0xF0.
TEST_P(ThunderDecoding, GivesThePixels) {
  const TThunderCase& Case = GetParam();
  TThunderDecoder Decoder(Case.Width);
  // The output count is in bytes here, not in pixels, hence the size of Expected.
  TDecodeResult R = DecodeOnce(Decoder, Case.Input, static_cast<std::int32_t>(Case.Input.size()),
                               static_cast<std::int32_t>(Case.Expected.size()), Case.Expected.size());
  EXPECT_EQ(R.Output, Case.Expected);
  EXPECT_EQ(R.Advance, 0);
  EXPECT_FALSE(R.OutCursorMoved);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThunderDecoding, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ThunderBounds, HostileCodesStayInsideBothCounts) {
  std::mt19937 Random(9);
  // Odd widths end each row in half a byte; width 1 does so at every pixel.
  for (std::uint32_t Width : {1u, 2u, 3u, 31u}) {
    TThunderDecoder Decoder(Width);
    for (int Round = 0; Round < 2000; ++Round) {
      TBytes Input(Random() % 40);
      for (auto& B : Input) B = static_cast<std::uint8_t>(Random());
      // From 0 to 49; negative counts are not tried.
      auto OutCount = static_cast<std::int32_t>(Random() % 50);
      DecodeOnce(Decoder, Input, static_cast<std::int32_t>(Input.size()), OutCount, static_cast<std::size_t>(OutCount));
    }
  }
}

}  // namespace
