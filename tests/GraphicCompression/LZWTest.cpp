/*
 * Packs byte strings with a small encoder of its own and checks that TTIFFLZWDecoder gives them
 * back, then feeds the decoder hand-made and random codes to pin down where it stops. TBitWriter
 * lays the codes down bit by bit, Encode drives it with a string table, and Decode runs the result
 * through a fresh decoder and keeps only the output. The stop and refusal tests leave Encode out
 * and write the codes or bytes themselves.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>

#include "GraphicCompression/DecoderTesting.h"
#include "GraphicCompression/LZW.h"
#include "GraphicStrings.h"

namespace {

// Bits fill each byte from the top: Put(256, 9) and Put(65, 9) make 10000000 00010000 01, stored
// as 0x80, 0x10, 0x40.
class TBitWriter {
public:
  void Put(unsigned Code, unsigned Width) {
    for (unsigned Bit = Width; Bit-- > 0; ++FCount) {
      if (FCount % 8 == 0) Bytes.push_back(0);
      if ((Code >> Bit) & 1) Bytes.back() |= static_cast<std::uint8_t>(0x80 >> (FCount % 8));
    }
  }
  TBytes Bytes;

private:
  std::size_t FCount = 0;
};

// TIFF's LZW as libtiff writes it: Clear first, a wider code one entry
// early, Clear again when the table is about to fill.
TBytes Encode(const TBytes& In) {
  TBitWriter W;
  std::map<std::pair<unsigned, std::uint8_t>, unsigned> Table;
  unsigned Next = 258, Width = 9;
  W.Put(256, Width);
  int Prefix = -1;
  auto Added = [&] {
    // Width becomes 10 when Next reaches 512, 11 at 1024 and 12 at 2048; the reset at 4094 comes
    // before 13 bits are needed. Clear goes out at the old width, before Width drops back to 9.
    if (++Next == 4094) {
      W.Put(256, Width);
      Table.clear();
      Next = 258;
      Width = 9;
    } else if (Next > (1u << Width) - 1) {
      ++Width;
    }
  };
  for (std::uint8_t B : In) {
    // -1 means no string is pending, so empty input gives just 256 and 257.
    if (Prefix < 0) {
      Prefix = B;
      continue;
    }
    auto It = Table.find({unsigned(Prefix), B});
    if (It != Table.end()) {
      Prefix = static_cast<int>(It->second);
      continue;
    }
    W.Put(static_cast<unsigned>(Prefix), Width);
    Table[{unsigned(Prefix), B}] = Next;
    Added();
    Prefix = B;
  }
  if (Prefix >= 0) {
    W.Put(static_cast<unsigned>(Prefix), Width);
    // Counts an entry although none is stored, so that a width step due after the last code also
    // applies to the closing 257.
    Added();
  }
  W.Put(257, Width);
  return W.Bytes;
}

TBytes Decode(const TBytes& Packed, std::size_t OutBytes) {
  TTIFFLZWDecoder Decoder;
  return DecodeOnce(Decoder, Packed, static_cast<std::int32_t>(Packed.size()), static_cast<std::int32_t>(OutBytes),
                    OutBytes)
      .Output;
}

TEST(LZW, RoundTripsThroughEveryCodeWidthAndTableReset) {
  std::mt19937 Random(5);
  struct TData {
    const char* Label;
    TBytes Bytes;
  };
  TBytes Noise(300000), Runs(200000), Text;
  for (auto& B : Noise) B = static_cast<std::uint8_t>(Random() % 7 * 37);  // tables fill and clear often
  for (std::size_t I = 0; I < Runs.size(); ++I) Runs[I] = static_cast<std::uint8_t>(I / 5000);  // long strings
  for (int I = 0; I < 5000; ++I) Text.insert(Text.end(), {'a', 'b', 'a', 'b', 'a', 'b', 'a'});  // KwKwK codes
  for (const TData& D : {TData{"noise", Noise}, TData{"runs", Runs}, TData{"repeats", Text}, TData{"one byte", {42}}}) {
    EXPECT_EQ(Decode(Encode(D.Bytes), D.Bytes.size()), D.Bytes) << D.Label;
  }
}

TEST(LZW, StopsAtTheOutputEndInsideAString) {
  TBytes Data(100, 7);
  // The strings grow by one byte each: nine of them give 45 bytes, so byte 50 falls inside the
  // tenth.
  TBytes Out = Decode(Encode(Data), 50);
  EXPECT_EQ(Out, TBytes(50, 7));
}

TEST(LZW, StopsAtACodeTheTableDoesNotHoldYet) {
  TBitWriter W;
  W.Put(256, 9);
  W.Put(65, 9);
  W.Put(300, 9);  // only 258 could come next
  // A valid code by itself; its absence from the output shows that decoding ended at 300 instead
  // of skipping it.
  W.Put(66, 9);
  EXPECT_EQ(Decode(W.Bytes, 3), (TBytes{65, Untouched, Untouched}));
}

TEST(LZW, OldBitReversedDataIsRefused) {
  TTIFFLZWDecoder Decoder;
  const TBytes Old = {0x00, 0x01, 0x41, 0x00};  // Clear, least significant bit first
  try {
    DecodeOnce(Decoder, Old, 4, 4, 4);
    FAIL() << "no exception";
  } catch (const EGraphicCompression& E) {
    EXPECT_EQ(std::string(E.what()), Format(gesUnsupportedFeature, {gesCompressionScheme, "TIF/TIFF"}));
  }
}

TEST(LZWBounds, HostileCodesStayInsideBothCounts) {
  std::mt19937 Random(8);
  TTIFFLZWDecoder Decoder;
  for (int Round = 0; Round < 3000; ++Round) {
    TBytes Input(Random() % 200);
    for (auto& B : Input) B = static_cast<std::uint8_t>(Random());
    if (!Input.empty()) Input[0] |= 0x80;  // not the old form
    // From -1 to 398, so negative and zero counts come up too, both with an empty buffer.
    auto OutCount = static_cast<std::int32_t>(Random() % 400) - 1;
    TDecodeResult R = DecodeOnce(Decoder, Input, static_cast<std::int32_t>(Input.size()), OutCount,
                                 OutCount > 0 ? static_cast<std::size_t>(OutCount) : 0);
    ASSERT_EQ(R.Advance, 0);
  }
}

}  // namespace
