#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "GraphicCompression/CCITT.h"
#include "GraphicCompression/DecoderTesting.h"

namespace {

enum TKind { MH, MHWords, G3, G3TwoD, G4 };

std::unique_ptr<TDecoder> MakeFax(TKind Kind, std::uint32_t Width, bool Reverse = false) {
  switch (Kind) {
    case MH: return std::make_unique<TCCITTMHDecoder>(0, Reverse, false, Width);
    case MHWords: return std::make_unique<TCCITTMHDecoder>(0, Reverse, true, Width);
    case G3: return std::make_unique<TCCITTFax3Decoder>(0, Reverse, false, Width);
    case G3TwoD: return std::make_unique<TCCITTFax3Decoder>(1, Reverse, false, Width);
    case G4: return std::make_unique<TCCITTFax4Decoder>(0, Reverse, false, Width);
  }
  return nullptr;
}

// Bits written as '0' and '1' (anything else is spacing), most significant
// first, the last byte padded with 0 bits.
TBytes Bits(const std::string& Text) {
  TBytes Out;
  int Count = 0;
  for (char C : Text) {
    if (C != '0' && C != '1') continue;
    if (Count % 8 == 0) Out.push_back(0);
    if (C == '1') Out.back() |= static_cast<std::uint8_t>(0x80 >> (Count % 8));
    ++Count;
  }
  return Out;
}

struct TSpan {
  std::uint32_t Row, From, To;  // black pixels From..To - 1
};

TBytes Picture(std::uint32_t Width, std::uint32_t Rows, std::vector<TSpan> Black) {
  const std::uint32_t RowBytes = (Width + 7) / 8;
  TBytes Out(std::size_t(RowBytes) * Rows, 0);
  for (const TSpan& S : Black)
    for (std::uint32_t X = S.From; X < S.To; ++X) Out[S.Row * RowBytes + X / 8] |= static_cast<std::uint8_t>(0x80 >> (X % 8));
  return Out;
}

constexpr const char* EOL = " 000000000001 ";

struct TFaxCase {
  const char* Name;
  TKind Kind;
  std::uint32_t Width;
  std::string Input;
  TBytes Expected;  // its size is the output buffer's
  bool Reverse = false;
};

void PrintTo(const TFaxCase& Case, std::ostream* Stream) { *Stream << Case.Name; }

const TFaxCase FaxCases[] = {
    // white 0, black 3, white 13
    {"FirstWhiteRunOfZeroStartsBlack", MH, 16, "00110101 10 000011", Picture(16, 1, {{0, 0, 3}})},
    {"FirstWhiteRunOfZeroStartsBlackG3", G3, 16, std::string(EOL) + "00110101 10 000011", Picture(16, 1, {{0, 0, 3}})},
    // white 5, black 12, white 7
    {"BlackRunAcrossBytes", MH, 24, "1100 0000111 1111", Picture(24, 1, {{0, 5, 17}})},
    // white 2560 + 10, black 30: one run of 2570
    {"RunOf2560PlusATerminatingCode", MH, 2600, "000000011111 00111 000001101000", Picture(2600, 1, {{0, 2570, 2600}})},
    // white 16 and two stray bits; the next row starts on the next byte
    {"MHRowsStartOnByteBoundaries", MH, 16, "101010 11  0111 00000111", Picture(16, 2, {{1, 2, 16}})},
    // the second row starts on the next 16-bit boundary with word alignment
    {"MHWordAlignedRows", MHWords, 8, "10011000 00000000 00110101 000101", Picture(8, 2, {{1, 0, 8}})},
    {"MHWithoutWordAlignmentReadsTheNextByte", MH, 8, "10011000 00000000 00110101 000101", Picture(8, 2, {})},
    // white 0, black 8, bits reversed in every byte (0x35 0x14 stored as 0xAC 0x28)
    {"ReversedBitOrder", MH, 8, "10101100 00101000", Picture(8, 1, {{0, 0, 8}}), true},
    {"EmptyInputReversed", G3, 8, "", Picture(8, 2, {}), true},
    // fill bits before each end-of-line code
    {"FillBitsBeforeEndOfLine", G3, 16, std::string("0000") + EOL + "101010 000000" + EOL + "00110101 0000010111",
     Picture(16, 2, {{1, 0, 16}})},
    // white 4, then an invalid black code: the row is white from there, and
    // decoding resumes at the next end-of-line code
    {"DamagedRowResynchronises", G3, 16, std::string(EOL) + "1011 0000000011 0101" + EOL + "00110101 0000010111",
     Picture(16, 2, {{1, 0, 16}})},
    // an end-of-line code inside a row ends it; the next row follows at once
    {"EndOfLineInsideARow", G3, 16, std::string(EOL) + "1011" + EOL + "00110101 0000010111",
     Picture(16, 2, {{1, 0, 16}})},
    // 1-D row (tag 1): white 4, black 8, white 4; 2-D rows (tag 0): V0 V0 V0
    // copies it, VR1 VL1 V0 narrows it, horizontal (white 2, black 2), pass,
    // V0 leaves only pixels 2 and 3.
    {"TwoDimensionalRows", G3TwoD, 16,
     std::string(EOL) + "1 1011 000101 1011" + EOL + "0 1 1 1" + EOL + "0 011 010 1" + EOL + "0 001 0111 11 0001 1",
     Picture(16, 4, {{0, 4, 12}, {1, 4, 12}, {2, 5, 11}, {3, 2, 4}})},
    // horizontal (white 4, black 8), V0; V0 V0 V0; end of block
    {"Group4", G4, 16, std::string("001 1011 000101 1 111") + EOL + EOL,
     Picture(16, 3, {{0, 4, 12}, {1, 4, 12}})},
    {"Group4StopsAtADamagedRow", G4, 16, "001 1011 000101 1 0000001 1 111", Picture(16, 3, {{0, 4, 12}})},
    // a vertical mode left of the row's start is damage, not a write before it
    {"Group4VerticalBeforeTheRow", G4, 16, "0000010", Picture(16, 1, {})},
    // runs past the row's end and the buffer's are cut there
    {"RunsAreCutAtTheBufferEnd", MH, 8, "00110101 0000001111 0000110111", Picture(8, 1, {{0, 0, 8}})},
    {"PartialLastRow", G3, 16, std::string(EOL) + "00110101 0000010111" + EOL + "00110101 0000010111", {0xFF, 0xFF, 0xFF}},
};

class FaxDecoding : public ::testing::TestWithParam<TFaxCase> {};

TEST_P(FaxDecoding, GivesThePicture) {
  const TFaxCase& Case = GetParam();
  auto Decoder = MakeFax(Case.Kind, Case.Width, Case.Reverse);
  TBytes Input = Bits(Case.Input);
  TDecodeResult R = DecodeOnce(*Decoder, Input, static_cast<std::int32_t>(Input.size()),
                               static_cast<std::int32_t>(Case.Expected.size()), Case.Expected.size());
  EXPECT_EQ(R.Output, Case.Expected);
  EXPECT_EQ(R.Advance, 0);
  EXPECT_FALSE(R.OutCursorMoved);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaxDecoding, ::testing::ValuesIn(FaxCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Random bits over buffers of exact sizes, for every decoder and some widths:
// nothing may be read or written outside them.
TEST(FaxBounds, HostileBitsStayInsideBothCounts) {
  std::mt19937 Random(4);
  for (TKind Kind : {MH, MHWords, G3, G3TwoD, G4})
    for (std::uint32_t Width : {1u, 7u, 13u, 64u, 1000u}) {
      auto Decoder = MakeFax(Kind, Width, Width == 13);
      for (int Round = 0; Round < 400; ++Round) {
        TBytes Input(Random() % 64);
        // mostly zeros and short codes, so that long codes and ends of line occur
        for (auto& B : Input) B = static_cast<std::uint8_t>(Random() & Random() & Random());
        auto OutCount = static_cast<std::int32_t>(Random() % 300);
        TDecodeResult R = DecodeOnce(*Decoder, Input, static_cast<std::int32_t>(Input.size()), OutCount,
                                     static_cast<std::size_t>(OutCount));
        ASSERT_EQ(R.Advance, 0);
      }
    }
}

}  // namespace
