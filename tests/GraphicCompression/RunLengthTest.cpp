/*
 * Runs the run-length decoders over hand-made packets and random bytes, and checks the output, the
 * bytes that must stay untouched and how far the input cursor moves. One table of cases with exact
 * results drives a parameterised test; a second table, of decoder kinds, drives the random bounds
 * test and the encoding test. These make one call per input through DecodeOnce or Encode. The row
 * test calls Decode itself, since there the state a decoder keeps between calls is what matters,
 * up to the next DecodeInit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "GraphicCompression/DecoderTesting.h"
#include "GraphicCompression/RunLength.h"
#include "GraphicCompression/TargaRLE.h"

namespace {

// Marks, in the expected output, the bytes a decoder must not write.
constexpr std::uint8_t U = Untouched;
// Stands for "use the size of Input". It is INT32_MIN so that -1 stays free as a real negative
// count for the cases that test one.
constexpr std::int32_t WholeInput = INT32_MIN;

// One decoder call and its exact outcome. OutCount is in the decoder's own unit, which is pixels
// for Targa and two-byte samples for 16-bit SGI, so it can differ from the size of Expected.
struct TDecodeCase {
  const char* Name;
  TMaker Maker;
  TBytes Input;
  std::int32_t OutCount;
  TBytes Expected;  // the whole output buffer afterwards; its size is the buffer's
  // How far InCursor must have moved; the default of 0 fits the decoders that leave it where it
  // was.
  std::ptrdiff_t Advance = 0;
  // Set only to pass a count smaller than the input, or a negative one.
  std::int32_t InCount = WholeInput;
};

// GoogleTest finds this function by argument type and prints the case's name in messages instead
// of the raw bytes of the object.
void PrintTo(const TDecodeCase& Case, std::ostream* Stream) { *Stream << Case.Name; }

// The header bytes differ per format. Targa 0x82 repeats a pixel 3 times (low seven bits plus
// one), Packbits 0xFE a byte 257 - 254 = 3 times, PCX 0xC3 3 times (low six bits). SGI 0x83 copies
// 3 and 0x02 repeats 2, while PSP 0x83 repeats 3 and 0x02 copies 2. RLA 0x02 repeats 3 and 0xFE
// copies 2. A CUT row begins with its length, low byte first: 0x05, 0x00 covers the five bytes
// 0x82, 7, 0x01, 8, 0x00, so InCursor moves by 7.
const TDecodeCase DecodeCases[] = {
    // Targa: OutCount in pixels; InCursor ends after the last whole packet read.
    {"Targa24RunThenRaw", Make<TTargaRLEDecoder, 24u>, {0x82, 1, 2, 3, 0x00, 4, 5, 6}, 4,
     {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6}, 8},
    {"Targa24RunCrossingTheEndIsRead", Make<TTargaRLEDecoder, 24u>, {0x83, 1, 2, 3, 0x00, 9, 9, 9}, 2,
     {1, 2, 3, 1, 2, 3}, 4},
    {"Targa8CopyCrossingTheEndStopsAtItsFirstPixelNotWritten", Make<TTargaRLEDecoder, 8u>, {0x03, 1, 2, 3, 4}, 2,
     {1, 2}, 3},
    {"Targa32Run", Make<TTargaRLEDecoder, 32u>, {0x81, 1, 2, 3, 4}, 2, {1, 2, 3, 4, 1, 2, 3, 4}, 5},
    {"Targa16Raw", Make<TTargaRLEDecoder, 16u>, {0x01, 1, 2, 3, 4}, 2, {1, 2, 3, 4}, 5},
    {"Targa15Run", Make<TTargaRLEDecoder, 15u>, {0x81, 0x34, 0x12}, 2, {0x34, 0x12, 0x34, 0x12}, 3},
    {"Targa8TruncatedPacketIsLeftUnread", Make<TTargaRLEDecoder, 8u>, {0x00, 7, 0x02, 1, 2}, 4, {7, U, U, U}, 2},
    {"Targa24TruncatedRunIsLeftUnread", Make<TTargaRLEDecoder, 24u>, {0x85, 1, 2}, 1, {U, U, U}, 0},
    {"Targa8InCountEndsBeforeTheNextPacket", Make<TTargaRLEDecoder, 8u>, {0x81, 7, 0x81, 8}, 4, {7, 7, U, U}, 2, 2},
    {"Targa8NegativeInCount", Make<TTargaRLEDecoder, 8u>, {0x81, 7}, 2, {U, U}, 0, -1},
    {"TargaUnsupportedDepth", Make<TTargaRLEDecoder, 12u>, {0x81, 7}, 2, {U, U}, 0},

    {"PackbitsRunAndRaw", Make<TPackbitsRLEDecoder>, {0xFE, 0xAA, 0x02, 1, 2, 3}, 6, {0xAA, 0xAA, 0xAA, 1, 2, 3}},
    {"PackbitsHeader80IsSkipped", Make<TPackbitsRLEDecoder>, {0x80, 0x00, 5}, 1, {5}},
    {"PackbitsRunCutAtOutCount", Make<TPackbitsRLEDecoder>, {0xFD, 7}, 2, {7, 7}},
    {"PackbitsTruncatedRaw", Make<TPackbitsRLEDecoder>, {0x05, 1, 2}, 4, {1, 2, U, U}},
    {"PackbitsRunWithoutItsByte", Make<TPackbitsRLEDecoder>, {0xFE}, 2, {U, U}},
    {"PackbitsInCountCutsRaw", Make<TPackbitsRLEDecoder>, {0x02, 1, 2, 3}, 3, {1, 2, U}, 0, 3},

    {"PCXRun", Make<TPCXRLEDecoder>, {0xC3, 0x41}, 3, {0x41, 0x41, 0x41}, 2},
    {"PCXEmptyRun", Make<TPCXRLEDecoder>, {0xC0, 0x41, 0x42}, 1, {0x42}, 3},
    {"PCXPlainByte", Make<TPCXRLEDecoder>, {0x41}, 1, {0x41}, 1},
    {"PCXRunCutAtOutCount", Make<TPCXRLEDecoder>, {0xC5, 9, 3}, 2, {9, 9}, 2},
    {"PCXRunWithoutItsByte", Make<TPCXRLEDecoder>, {0xC3}, 2, {U, U}, 1},
    {"PCXInCount", Make<TPCXRLEDecoder>, {0x41, 0x42}, 2, {0x41, U}, 1, 1},

    {"SGI8CopyRunAndEnd", Make<TSGIRLEDecoder, std::uint8_t{8}>, {0x83, 1, 2, 3, 0x02, 9, 0x00}, 5, {1, 2, 3, 9, 9}},
    {"SGI8ZeroHeaderEndsTheRow", Make<TSGIRLEDecoder, std::uint8_t{8}>, {0x01, 5, 0x00, 0x01, 6}, 2, {5, U}},
    {"SGI8RunCutAtOutCount", Make<TSGIRLEDecoder, std::uint8_t{8}>, {0x05, 9}, 3, {9, 9, 9}},
    {"SGI8TruncatedCopy", Make<TSGIRLEDecoder, std::uint8_t{8}>, {0x85, 1, 2}, 4, {1, 2, U, U}},
    {"SGI16CopyAndRunKeepByteOrder", Make<TSGIRLEDecoder, std::uint8_t{16}>,
     {0x00, 0x82, 0x12, 0x34, 0x56, 0x78, 0x00, 0x02, 0xAB, 0xCD, 0x00, 0x00}, 4,
     {0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0xAB, 0xCD}},
    {"SGI16CopyCutToWholeSamples", Make<TSGIRLEDecoder, std::uint8_t{16}>, {0x00, 0x83, 0x12, 0x34, 0x56}, 2,
     {0x12, 0x34, U, U}},
    {"SGI16RunCutAtOutCount", Make<TSGIRLEDecoder, std::uint8_t{16}>, {0x00, 0x05, 0xAB, 0xCD}, 1, {0xAB, 0xCD}},
    {"SGI16HalfHeader", Make<TSGIRLEDecoder, std::uint8_t{16}>, {0x00}, 1, {U, U}},

    {"CUTRow", Make<TCUTRLEDecoder>, {0x05, 0x00, 0x82, 7, 0x01, 8, 0x00}, 3, {7, 7, 8}, 7},
    {"CUTWideRowIsReadToItsEnd", Make<TCUTRLEDecoder>, {0x06, 0x00, 0x83, 7, 0x02, 8, 9, 0x00, 0x55}, 2, {7, 7}, 8},
    {"CUTRowWithoutEnd", Make<TCUTRLEDecoder>, {0x05, 0x00, 0x82, 7}, 3, {7, 7, U}, 4},
    {"CUTInCountCutsTheRow", Make<TCUTRLEDecoder>, {0x04, 0x00, 0x02, 7, 8, 0x00}, 2, {7, U}, 4, 4},
    {"CUTNegativeOutCount", Make<TCUTRLEDecoder>, {0x05, 0x00, 0x81, 7, 0x00}, -1, {}, 0},

    // Paint Shop Pro: InCursor ends after the bytes consumed, a run whose
    // value is missing left unread.
    {"PSPRunsAndCopy", Make<TPSPRLEDecoder>, {0x83, 7, 0x80, 9, 0x02, 1, 2, 0x00}, 5, {7, 7, 7, 1, 2}, 7},
    {"PSPRunCutAtOutCount", Make<TPSPRLEDecoder>, {0x8A, 5}, 3, {5, 5, 5}, 2},
    {"PSPTruncatedCopy", Make<TPSPRLEDecoder>, {0x04, 1}, 3, {1, U, U}, 2},
    {"PSPRunWithoutItsByte", Make<TPSPRLEDecoder>, {0x85}, 2, {U, U}, 0},
    {"PSPInCountCutsTheCopy", Make<TPSPRLEDecoder>, {0x03, 1, 2, 3}, 3, {1, U, U}, 2, 2},

    {"RLARunAndCopy", Make<TRLADecoder>, {0x02, 7, 0xFE, 1, 2}, 5, {7, 7, 7, 1, 2}},
    {"RLARunCutAtOutCount", Make<TRLADecoder>, {0x7F, 3}, 2, {3, 3}},
    {"RLATruncatedCopy", Make<TRLADecoder>, {0xFC, 1}, 3, {1, U, U}},
    {"RLAInCount", Make<TRLADecoder>, {0xFE, 1, 2}, 2, {1, U}, 0, 2},
};

class RunLengthDecoding : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(RunLengthDecoding, WritesAndConsumesExactly) {
  const TDecodeCase& Case = GetParam();
  // Each case gets a new decoder, so no packet left over from another case can run on into this
  // one.
  auto Decoder = Case.Maker();
  std::int32_t InCount = Case.InCount == WholeInput ? static_cast<std::int32_t>(Case.Input.size()) : Case.InCount;
  // The buffer takes its size from Expected, not from OutCount, because the units differ: Targa24
  // with an OutCount of 4 fills 12 bytes, and a negative OutCount goes with an empty buffer.
  TDecodeResult R = DecodeOnce(*Decoder, Case.Input, InCount, Case.OutCount, Case.Expected.size());
  EXPECT_EQ(R.Output, Case.Expected);
  EXPECT_EQ(R.Advance, Case.Advance);
  EXPECT_FALSE(R.OutCursorMoved);
}

// The case names become part of the test names, so GoogleTest needs them unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, RunLengthDecoding, ::testing::ValuesIn(DecodeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// What the tests below need to know about a decoder to size its buffers and judge its cursor
// without knowing its format.
struct TDecoderKind {
  const char* Name;
  TMaker Maker;
  std::size_t UnitSize;  // output bytes per unit of OutCount
  // When false, InCursor must not move at all.
  bool MovesInput;
};

// The names are more than labels: OnlyTheTargaDecoderEncodes skips the entries whose name starts
// with "Targa", so a new Targa depth has to keep that prefix.
const TDecoderKind DecoderKinds[] = {
    {"Targa8", Make<TTargaRLEDecoder, 8u>, 1, true},
    {"Targa15", Make<TTargaRLEDecoder, 15u>, 2, true},
    {"Targa16", Make<TTargaRLEDecoder, 16u>, 2, true},
    {"Targa24", Make<TTargaRLEDecoder, 24u>, 3, true},
    {"Targa32", Make<TTargaRLEDecoder, 32u>, 4, true},
    {"Packbits", Make<TPackbitsRLEDecoder>, 1, false},
    {"PCX", Make<TPCXRLEDecoder>, 1, true},
    {"SGI8", Make<TSGIRLEDecoder, std::uint8_t{8}>, 1, false},
    {"SGI16", Make<TSGIRLEDecoder, std::uint8_t{16}>, 2, false},
    {"CUT", Make<TCUTRLEDecoder>, 1, true},
    {"PSP", Make<TPSPRLEDecoder>, 1, true},
    {"RLA", Make<TRLADecoder>, 1, false},
};

// Random packets, cut anywhere and with counts that may be negative, over
// buffers of the exact sizes given as counts: nothing may be read or written
// outside them, and only the decoders that advance InCursor move it, within
// the input.
TEST(RunLengthBounds, HostilePacketsStayInsideBothCounts) {
  // The fixed seed makes every run use the same packets, so a failure can be repeated.
  std::mt19937 Random(6);
  for (const TDecoderKind& Kind : DecoderKinds) {
    SCOPED_TRACE(Kind.Name);
    auto Decoder = Kind.Maker();
    for (int Round = 0; Round < 3000; ++Round) {
      TBytes Input(Random() % 48);
      for (auto& B : Input) B = static_cast<std::uint8_t>(Random());
      // Gives -1 up to Input.size(), both included: the count may be negative or cut the input
      // short, but it never claims more bytes than there are.
      auto InCount = static_cast<std::int32_t>(Random() % (Input.size() + 2)) - 1;
      auto OutCount = static_cast<std::int32_t>(Random() % 40) - 1;
      // Converts the count to bytes: an OutCount of 10 gives 30 bytes for Targa24. Zero and -1
      // both give an empty buffer.
      std::size_t OutBytes = OutCount > 0 ? static_cast<std::size_t>(OutCount) * Kind.UnitSize : 0;
      TDecodeResult R = DecodeOnce(*Decoder, Input, InCount, OutCount, OutBytes);
      ASSERT_FALSE(R.OutCursorMoved);
      // A negative count on either side must make the call do nothing, even when the other count
      // is usable.
      if (InCount < 0 || OutCount < 0) {
        ASSERT_EQ(R.Advance, 0);
        ASSERT_EQ(R.Output, TBytes(OutBytes, Untouched));
      } else {
        ASSERT_GE(R.Advance, 0);
        // For a decoder that leaves InCursor alone the upper bound is 0, which together with the
        // check above leaves 0 as the only result.
        ASSERT_LE(R.Advance, Kind.MovesInput ? InCount : 0);
      }
    }
  }
}

// Packets that run on from one row into the next: the next call finishes a
// run or a copy that the row's end cut, then reads on; DecodeInit forgets it.
TEST(RunLengthRows, PacketsRunOnIntoTheNextCall) {
  // Rows are three bytes. In "Targa run", 0x84 is five pixels of 7: three fill the first row, two
  // begin the second, and the packet 0x00, 9 fills its last byte. A U at the end of a second row
  // shows that the input ran out there.
  struct {
    const char* Name;
    TMaker Maker;
    TBytes Input;
    TBytes FirstRow, SecondRow;
  } const Cases[] = {
      {"Targa run", Make<TTargaRLEDecoder, 8u>, {0x84, 7, 0x00, 9}, {7, 7, 7}, {7, 7, 9}},
      {"Targa copy", Make<TTargaRLEDecoder, 8u>, {0x03, 1, 2, 3, 4, 0x80, 5}, {1, 2, 3}, {4, 5, U}},
      {"PCX run", Make<TPCXRLEDecoder>, {0xC5, 7, 9}, {7, 7, 7}, {7, 7, 9}},
      {"PSP run", Make<TPSPRLEDecoder>, {0x84, 7, 0x01, 9}, {7, 7, 7}, {7, 9, U}},
      {"PSP copy", Make<TPSPRLEDecoder>, {0x04, 1, 2, 3, 4, 0x81, 5}, {1, 2, 3}, {4, 5, U}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Decoder = Case.Maker();
    // Declared outside the loop because Decode moves it past what it has read: the second call
    // must go on from there, with End - In as the bytes left.
    const std::uint8_t* In = Case.Input.data();
    const std::uint8_t* const End = In + Case.Input.size();
    for (const TBytes* Expected : {&Case.FirstRow, &Case.SecondRow}) {
      TBytes Row(3, U);
      std::uint8_t* Out = Row.data();
      Decoder->Decode(In, Out, static_cast<std::int32_t>(End - In), 3);
      EXPECT_EQ(Row, *Expected);
    }
    Decoder->DecodeInit();
    TBytes Row(1, U);
    std::uint8_t* Out = Row.data();
    // Back to the start of the input, so that the first packet is read again and gives the first
    // byte of FirstRow.
    In = Case.Input.data();
    Decoder->Decode(In, Out, static_cast<std::int32_t>(Case.Input.size()), 1);
    EXPECT_EQ(Row[0], Case.FirstRow[0]) << "a new picture starts afresh";
  }
}

TEST(RunLengthBounds, OnlyTheTargaDecoderEncodes) {
  const TBytes Pixels = {1, 1, 1};
  for (const TDecoderKind& Kind : DecoderKinds) {
    if (std::string_view(Kind.Name).starts_with("Targa")) continue;
    TBytes Out(6, Untouched);
    // Starts at 99 so that the check for 0 fails unless Encode really sets the value.
    std::uint32_t Written = 99;
    Kind.Maker()->Encode(Pixels.data(), Out.data(), 3, Written);
    EXPECT_EQ(Written, 0u) << Kind.Name;
    EXPECT_EQ(Out, TBytes(6, Untouched)) << Kind.Name;
  }
}

}  // namespace
