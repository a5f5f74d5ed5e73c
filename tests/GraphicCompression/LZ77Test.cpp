#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "GraphicCompression/DecoderTesting.h"
#include "GraphicCompression/LZ77.h"
#include "GraphicStrings.h"

namespace {

// Text-like bytes: compressible, but not into a few bytes.
TBytes Sample(std::size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  TBytes Data(Size);
  for (auto& B : Data) B = static_cast<std::uint8_t>('a' + Random() % 6);
  return Data;
}

TBytes Deflate(const TBytes& Data) {
  uLongf Size = compressBound(Data.size());
  TBytes Packed(Size);
  EXPECT_EQ(compress2(Packed.data(), &Size, Data.data(), Data.size(), 9), Z_OK);
  Packed.resize(Size);
  return Packed;
}

struct TCall {
  std::ptrdiff_t Consumed;
  std::ptrdiff_t Produced;
};

TCall DecodeInto(TLZ77Decoder& Decoder, const TBytes& Input, std::uint8_t* Out, std::int32_t OutCount) {
  const std::uint8_t* InCursor = Input.data();
  std::uint8_t* OutCursor = Out;
  Decoder.Decode(InCursor, OutCursor, static_cast<std::int32_t>(Input.size()), OutCount);
  return {InCursor - Input.data(), OutCursor - Out};
}

// A row's packed bytes split over two blocks (two PNG chunks): the first call
// stops when its block is used up and the second completes the row.
TEST(LZ77, SplitInputContinuesOnTheNextCall) {
  const TBytes Data = Sample(5000, 1);
  const TBytes Packed = Deflate(Data);
  const std::size_t Half = Packed.size() / 2;
  const TBytes First(Packed.begin(), Packed.begin() + Half), Second(Packed.begin() + Half, Packed.end());
  TBytes Out(Data.size());
  auto OutCount = static_cast<std::int32_t>(Out.size());

  TLZ77Decoder Decoder(1, false);
  Decoder.DecodeInit();
  TCall C1 = DecodeInto(Decoder, First, Out.data(), OutCount);
  EXPECT_EQ(Decoder.FInflateResult, Z_OK);
  EXPECT_EQ(Decoder.GetAvailableInput(), 0u);
  EXPECT_EQ(C1.Consumed, static_cast<std::ptrdiff_t>(Half));
  ASSERT_LT(C1.Produced, OutCount);
  EXPECT_EQ(Decoder.GetAvailableOutput(), static_cast<std::uint32_t>(OutCount - C1.Produced));

  // An empty block is no fault of the stream.
  TCall Empty = DecodeInto(Decoder, {}, Out.data() + C1.Produced, OutCount - static_cast<std::int32_t>(C1.Produced));
  EXPECT_EQ(Decoder.FInflateResult, Z_OK);
  EXPECT_EQ(Empty.Produced, 0);

  TCall C2 = DecodeInto(Decoder, Second, Out.data() + C1.Produced, OutCount - static_cast<std::int32_t>(C1.Produced));
  EXPECT_EQ(Decoder.FInflateResult, Z_STREAM_END);
  EXPECT_EQ(C2.Consumed, static_cast<std::ptrdiff_t>(Second.size()));
  EXPECT_EQ(C1.Produced + C2.Produced, OutCount);
  EXPECT_EQ(Out, Data);

  // After the end of the stream further calls do nothing.
  TCall After = DecodeInto(Decoder, First, Out.data(), OutCount);
  EXPECT_EQ(After.Consumed, 0);
  EXPECT_EQ(After.Produced, 0);
  Decoder.DecodeEnd();
}

// Rows taken one call each from a stream in small blocks, the way the PNG
// reader feeds it: each call stops at the end of the row or of the block.
TEST(LZ77, RowsFromSmallBlocks) {
  const TBytes Data = Sample(3000, 2);
  const TBytes Packed = Deflate(Data);
  const std::size_t Block = 37, RowBytes = 100;
  TBytes Out(Data.size());
  TLZ77Decoder Decoder(1, false);
  Decoder.DecodeInit();
  std::size_t Fed = 0;
  TBytes Input;
  const std::uint8_t* InCursor = nullptr;
  for (std::size_t Row = 0; Row < Data.size() / RowBytes; ++Row) {
    std::uint8_t* OutCursor = Out.data() + Row * RowBytes;
    std::int32_t Pending = RowBytes;
    while (Pending > 0) {
      if (Decoder.GetAvailableInput() == 0) {
        ASSERT_LT(Fed, Packed.size());
        std::size_t Size = std::min(Block, Packed.size() - Fed);
        Input.assign(Packed.begin() + Fed, Packed.begin() + Fed + Size);  // exact size for the sanitizer
        Fed += Size;
        InCursor = Input.data();
      }
      std::uint8_t* Before = OutCursor;
      Decoder.Decode(InCursor, OutCursor, static_cast<std::int32_t>(Input.data() + Input.size() - InCursor), Pending);
      Pending -= static_cast<std::int32_t>(OutCursor - Before);
      ASSERT_TRUE(Decoder.FInflateResult == Z_OK || (Decoder.FInflateResult == Z_STREAM_END && Pending == 0));
      ASSERT_EQ(Decoder.GetAvailableOutput(), static_cast<std::uint32_t>(Pending));
    }
  }
  EXPECT_EQ(Out, Data);
  Decoder.DecodeEnd();
}

// A copy made in the middle of a stream goes on from there on its own, with
// the history the stream refers back to, though the original then writes
// over the rows it gave (a reader's row buffer). The Photoshop reader
// inflates the planes of one stream side by side from such copies.
TEST(LZ77, ACopyGoesOnFromWhereTheStreamStands) {
  TBytes Data = Sample(20000, 5);
  Data.insert(Data.end(), Data.begin(), Data.end());  // matches 20000 bytes back
  const TBytes More = Sample(15000, 6);
  Data.insert(Data.end(), More.begin(), More.end());
  const TBytes Packed = Deflate(Data);
  const std::size_t RowBytes = 1000, Split = 25;
  TLZ77Decoder Decoder(1, false);
  Decoder.DecodeInit();
  const std::uint8_t* In = Packed.data();
  TBytes Row(RowBytes);
  // Rows from the stream into one buffer; gives whether each is Data's.
  const auto Rows = [&](TLZ77Decoder& From, const std::uint8_t*& Cursor, std::size_t First, std::size_t Last) {
    bool Same = true;
    for (std::size_t R = First; R < Last; ++R) {
      std::uint8_t* Out = Row.data();
      From.Decode(Cursor, Out, static_cast<std::int32_t>(Packed.data() + Packed.size() - Cursor),
                  static_cast<std::int32_t>(RowBytes));
      Same = Same && Out == Row.data() + RowBytes &&
             std::equal(Row.begin(), Row.end(), Data.begin() + static_cast<std::ptrdiff_t>(R * RowBytes));
    }
    return Same;
  };
  ASSERT_TRUE(Rows(Decoder, In, 0, Split));
  TLZ77Decoder Copy(Decoder);
  const std::uint8_t* CopyIn = In;
  EXPECT_TRUE(Rows(Decoder, In, Split, Data.size() / RowBytes));
  EXPECT_EQ(Decoder.FInflateResult, Z_STREAM_END);
  EXPECT_TRUE(Rows(Copy, CopyIn, Split, Data.size() / RowBytes)) << "the copy on its own";
  EXPECT_EQ(Copy.FInflateResult, Z_STREAM_END);
  EXPECT_EQ(CopyIn, In);
}

// Every call a new stream (TIFF strips); Paint Shop Pro's finishing flush
// decodes a channel in one call. Neither decoder is ended here: destruction
// ends the inflater, which the leak checker verifies.
TEST(LZ77, ResetEachCallDecodesIndependentStreams) {
  const TBytes Strips[] = {Sample(700, 3), Sample(1200, 4)};
  for (std::int32_t FlushKind : {Z_PARTIAL_FLUSH, Z_FINISH}) {
    TLZ77Decoder Decoder(FlushKind, true);
    Decoder.DecodeInit();
    for (const TBytes& Strip : Strips) {
      TBytes Out(Strip.size());
      TCall C = DecodeInto(Decoder, Deflate(Strip), Out.data(), static_cast<std::int32_t>(Out.size()));
      EXPECT_EQ(Decoder.FInflateResult, Z_STREAM_END) << FlushKind;
      EXPECT_EQ(C.Produced, static_cast<std::ptrdiff_t>(Out.size()));
      EXPECT_EQ(Out, Strip);
    }
  }
}

struct TStreamCase {
  const char* Name;
  TBytes Packed;
  std::int32_t FlushKind;
  std::int32_t Result;
  bool CursorsMove;
};

TEST(LZ77, StreamFaultsAreReportedThroughTheResult) {
  const TBytes Packed = Deflate(Sample(400, 5));
  const TBytes Cut(Packed.begin(), Packed.begin() + 20);
  const TStreamCase Cases[] = {
      {"bad header check", {0x78, 0x00, 0x01, 0x02, 0x03}, Z_PARTIAL_FLUSH, Z_DATA_ERROR, false},
      {"invalid block type", {0x78, 0x9C, 0x07, 0x00, 0x00}, Z_PARTIAL_FLUSH, Z_DATA_ERROR, false},
      {"preset dictionary", {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00}, Z_PARTIAL_FLUSH, Z_NEED_DICT, true},
      // A cut stream is no fault: the input ran out, also with the finishing flush.
      {"cut stream", Cut, Z_PARTIAL_FLUSH, Z_OK, true},
      {"cut stream finishing", Cut, Z_FINISH, Z_OK, true},
  };
  for (const TStreamCase& Case : Cases) {
    TLZ77Decoder Decoder(Case.FlushKind, false);
    Decoder.DecodeInit();
    TBytes Out(400);
    TCall C = DecodeInto(Decoder, Case.Packed, Out.data(), static_cast<std::int32_t>(Out.size()));
    EXPECT_EQ(Decoder.FInflateResult, Case.Result) << Case.Name;
    EXPECT_EQ(C.Consumed != 0, Case.CursorsMove) << Case.Name;
    if (Case.Result != Z_OK) {  // a failed stream stays failed
      TCall Again = DecodeInto(Decoder, Packed, Out.data(), static_cast<std::int32_t>(Out.size()));
      EXPECT_EQ(Again.Consumed, 0) << Case.Name;
      EXPECT_EQ(Decoder.FInflateResult, Case.Result) << Case.Name;
    }
    Decoder.DecodeEnd();
  }
}

// Makes zlib's allocation fail.
class TStarvedDecoder : public TLZ77Decoder {
public:
  TStarvedDecoder() : TLZ77Decoder(1, false) {
    FZStream.zalloc = [](voidpf, uInt, uInt) -> voidpf { return nullptr; };
    FZStream.zfree = [](voidpf, voidpf) {};
  }
};

void ExpectLZ77Error(void (*Step)()) {
  try {
    Step();
    ADD_FAILURE() << "no error raised";
  } catch (const EGraphicCompression& E) {
    EXPECT_STREQ(E.what(), gesLZ77Error);
  }
}

TEST(LZ77, InitAndEndFailuresRaise) {
  ExpectLZ77Error([] { TStarvedDecoder().DecodeInit(); });
  ExpectLZ77Error([] { TLZ77Decoder(1, false).DecodeEnd(); });
  ExpectLZ77Error([] {
    TLZ77Decoder Decoder(1, false);
    Decoder.DecodeInit();
    Decoder.DecodeEnd();
    Decoder.DecodeEnd();
  });
  // Decoding without DecodeInit reports the stream error and touches nothing.
  TLZ77Decoder Idle(1, false);
  TBytes Out(4, Untouched);
  TCall C = DecodeInto(Idle, Deflate(Sample(4, 6)), Out.data(), 4);
  EXPECT_LT(Idle.FInflateResult, 0);
  EXPECT_EQ(C.Produced, 0);
  EXPECT_EQ(Out, TBytes(4, Untouched));
}

}  // namespace
