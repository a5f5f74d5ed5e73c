/*
 * Checks the helpers the readers share against small hand-made byte arrays: byte swapping, undoing
 * horizontal differencing, reading and writing fields in either byte order, peeking at a stream,
 * and multiplying sizes with an overflow check. The in-place helpers get a spare byte behind their
 * data in several cases, so that a count taken wrongly shows up as a changed neighbour. Stream
 * tests consume their bytes in sequence, so the order of the reads matters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ZuridurAr/ZuridurAr.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ReaderSupport, ByteOrder) {
  Bytes Words{1, 2, 3, 4};
  ReverseBytes16(Words.data(), 2);
  EXPECT_EQ(Words, (Bytes{2, 1, 4, 3}));
  Bytes Long{1, 2, 3, 4, 5};
  // The count is in 32-bit values, not bytes: one value turns the first four bytes round and the 5
  // behind it stays.
  ReverseBytes32(Long.data(), 1);
  EXPECT_EQ(Long, (Bytes{4, 3, 2, 1, 5}));
  EXPECT_EQ(ReverseValue32(0x11223344), 0x44332211u);
  ReverseBytes16(nullptr, 0);
  ReverseBytes32(nullptr, 0);
}

TEST(ReaderSupport, UndoHorizontalDifferencing) {
  Bytes One{10, 5, 5, 5, 77};
  // The count is the number of pixels after the first, which is stored whole: 3 for four samples.
  // The 77 lies past them.
  UndoHorizontalDiff1(One.data(), 3);
  EXPECT_EQ(One, (Bytes{10, 15, 20, 25, 77}));
  Bytes Three{1, 2, 3, 1, 1, 1, 255, 1, 0};
  // Each channel adds up on its own and wraps at 256: the third pixel's first sample is 255 + 2 =
  // 257, stored as 1.
  UndoHorizontalDiff3(Three.data(), 2);
  EXPECT_EQ(Three, (Bytes{1, 2, 3, 2, 3, 4, 1, 4, 4}));
  Bytes Four{1, 2, 3, 4, 1, 1, 1, 1, 9};
  UndoHorizontalDiff4(Four.data(), 1);
  EXPECT_EQ(Four, (Bytes{1, 2, 3, 4, 2, 3, 4, 5, 9}));
  UndoHorizontalDiff3(nullptr, 0);
  // 16-bit samples, two a pixel, in either byte order, wrapping at 65536
  Bytes Little{0xFF, 0x00, 0x01, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x55};
  // One pixel follows the first: 0x00FF + 0x0002 = 0x0101 and 0x0001 + 0xFFFF = 0x0000, low byte
  // first.
  UndoHorizontalDiff16(Little.data(), 1, 2, false);
  EXPECT_EQ(Little, (Bytes{0xFF, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x55}));
  Bytes Big{0x00, 0xFF, 0x00, 0x02, 0x12, 0x34};
  UndoHorizontalDiff16(Big.data(), 2, 1, true);
  EXPECT_EQ(Big, (Bytes{0x00, 0xFF, 0x01, 0x01, 0x13, 0x35}));
}

TEST(ReaderSupport, HeaderFields) {
  TMemoryStream S(Bytes{0x12, 0x34, 0x12, 0x34, 0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04, 0xAB});
  EXPECT_EQ(ReadUInt16LE(S), 0x3412);
  EXPECT_EQ(ReadUInt16BE(S), 0x1234);
  EXPECT_EQ(ReadUInt32LE(S), 0x04030201u);
  EXPECT_EQ(ReadUInt32BE(S), 0x01020304u);
  EXPECT_EQ(ReadUInt8(S), 0xAB);
  // The five reads above took all 13 bytes.
  EXPECT_THROW(ReadUInt8(S), EReadError);
  const std::uint8_t Raw[] = {0xFE, 0xFF, 0x00, 0x80};
  EXPECT_EQ(GetUInt32LE(Raw), 0x8000FFFEu);
  EXPECT_EQ(GetUInt32BE(Raw), 0xFEFF0080u);
}

// Fields of files that name their byte order (TIFF's II and MM), and the
// big-endian writers, which must give back what the readers take.
TEST(ReaderSupport, ByteOrderChosenAtRunTime) {
  Bytes Written;
  PutUInt16BE(Written, 0x1234);
  PutUInt32BE(Written, 0x01020304u);
  PutUInt16LE(Written, 0x1234);
  EXPECT_EQ(Written, (Bytes{0x12, 0x34, 0x01, 0x02, 0x03, 0x04, 0x34, 0x12}));
  TMemoryStream S(Written);
  EXPECT_EQ(ReadUInt16(S, TByteOrder::BigEndian), 0x1234);
  EXPECT_EQ(ReadUInt32(S, TByteOrder::BigEndian), 0x01020304u);
  EXPECT_EQ(ReadUInt16(S, TByteOrder::LittleEndian), 0x1234);
  EXPECT_EQ(GetUInt32(Written.data() + 2, TByteOrder::LittleEndian), 0x04030201u);
  EXPECT_EQ(GetUInt16(Written.data(), TByteOrder::BigEndian), 0x1234);
}

TEST(ReaderSupport, PeekBytesWantsMoreThanItReadsAndPutsThePositionBack) {
  TMemoryStream S(Bytes{9, 1, 2, 3});
  S.SetPosition(1);
  std::uint8_t Head[3] = {};
  ASSERT_TRUE(PeekBytes(S, Head, 2));
  EXPECT_EQ(Bytes(Head, Head + 2), (Bytes{1, 2}));
  EXPECT_EQ(S.Position(), 1);
  // Three bytes are left at position 1, so asking for all three already fails; at least one more
  // must follow.
  EXPECT_FALSE(PeekBytes(S, Head, 3));
  EXPECT_EQ(S.Position(), 1);
}

TEST(ReaderSupport, CheckedSizeRefusesOverflow) {
  EXPECT_EQ(CheckedSize({640, 480, 3}, "X"), 921600u);
  // A zero factor gives zero, even beside the largest value.
  EXPECT_EQ(CheckedSize({0, std::numeric_limits<std::uint64_t>::max()}, "X"), 0u);
  try {
    // The product is 2^64, one more than 64 bits can hold.
    CheckedSize({std::uint64_t(1) << 32, std::uint64_t(1) << 32}, "TEST");
    FAIL() << "no error";
  } catch (const EInvalidGraphic& E) {
    EXPECT_STREQ(E.what(), "Ne peux pas charger l'image. Format de fichier TEST invalide ou inattendue.");
  }
}

}  // namespace
