#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/PackedStretch.h"
#include "platform/Graphics.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes with runs of every length among noise: Paint Shop Pro's packets of
// both kinds, of every size, cut by reads and windows anywhere.
Bytes Picture(std::size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  Bytes Data;
  while (Data.size() < Size) {
    const std::size_t Length = 1 + Random() % 300;
    const auto Value = static_cast<std::uint8_t>(Random());
    for (std::size_t I = 0; I < Length && Data.size() < Size; ++I)
      Data.push_back(Random() % 2 ? Value : static_cast<std::uint8_t>(Random()));
  }
  return Data;
}

// Paint Shop Pro's run-length packets: runs of up to 127 equal bytes (128 +
// count, value), copies of up to 127 bytes (count, bytes).
Bytes PackRuns(const Bytes& Data) {
  Bytes Out;
  for (std::size_t At = 0; At < Data.size();) {
    std::size_t Same = 1;
    while (At + Same < Data.size() && Same < 127 && Data[At + Same] == Data[At]) ++Same;
    if (Same >= 3) {
      Out.insert(Out.end(), {static_cast<std::uint8_t>(128 + Same), Data[At]});
      At += Same;
      continue;
    }
    std::size_t Count = 0;
    while (At + Count < Data.size() && Count < 127 &&
           !(At + Count + 2 < Data.size() && Data[At + Count] == Data[At + Count + 1] &&
             Data[At + Count] == Data[At + Count + 2]))
      ++Count;
    Count = std::max<std::size_t>(Count, 1);
    Out.push_back(static_cast<std::uint8_t>(Count));
    Out.insert(Out.end(), Data.begin() + static_cast<std::ptrdiff_t>(At),
               Data.begin() + static_cast<std::ptrdiff_t>(At + Count));
    At += Count;
  }
  return Out;
}

Bytes Deflate(const Bytes& Data) {
  uLongf Size = compressBound(static_cast<uLong>(Data.size()));
  Bytes Out(Size);
  compress(Out.data(), &Size, Data.data(), static_cast<uLong>(Data.size()));
  Out.resize(Size);
  return Out;
}

Bytes Packed(TPacking Packing, const Bytes& Data) {
  return Packing == TPacking::Stored ? Data : Packing == TPacking::PSPRuns ? PackRuns(Data) : Deflate(Data);
}

const TPacking Packings[] = {TPacking::Stored, TPacking::PSPRuns, TPacking::Deflate};

// Three stretches of each packing one after another in one stream, read
// side by side in rows of odd sizes, some passed over: each row is its
// stretch's next bytes, though the windows and rows cut packets anywhere.
TEST(PackedStretch, StretchesSideBySide) {
  for (TPacking Packing : Packings) {
    SCOPED_TRACE(static_cast<int>(Packing));
    std::vector<Bytes> Data;
    Bytes File(7, 0xEE);  // something before the first
    std::vector<std::int64_t> Starts;
    for (unsigned K = 0; K < 3; ++K) {
      Data.push_back(Picture(150000 + 1000 * K, K));
      Starts.push_back(static_cast<std::int64_t>(File.size()));
      const Bytes P = Packed(Packing, Data.back());
      File.insert(File.end(), P.begin(), P.end());
    }
    Starts.push_back(static_cast<std::int64_t>(File.size()));
    TMemoryStream Stream(File);
    std::vector<TPackedStretch> Stretches;
    for (std::size_t K = 0; K < 3; ++K) Stretches.emplace_back(Stream, Starts[K], Starts[K + 1], Packing, "XYZ");
    const std::size_t RowBytes = 777;
    for (std::size_t Row = 0; Row * RowBytes < 150000; ++Row)
      for (std::size_t K = 0; K < 3; ++K) {
        const std::size_t At = Row * RowBytes;
        const std::size_t Count = std::min(RowBytes, Data[K].size() - At);
        Bytes Got(Count);
        if ((Row + K) % 5 == 4) {  // passed over
          ASSERT_EQ(Stretches[K].Read(nullptr, Count), Count) << K << " " << Row;
          continue;
        }
        ASSERT_EQ(Stretches[K].Read(Got.data(), Count), Count) << K << " " << Row;
        ASSERT_TRUE(std::equal(Got.begin(), Got.end(), Data[K].begin() + static_cast<std::ptrdiff_t>(At)))
            << K << " " << Row;
      }
  }
}

// Data that end early: the bytes they hold, then nothing; the rest of the
// target is left as it was.
TEST(PackedStretch, DataThatEndEarly) {
  const Bytes Data = Picture(5000, 7);
  for (TPacking Packing : Packings) {
    SCOPED_TRACE(static_cast<int>(Packing));
    Bytes File = Packed(Packing, Data);
    File.resize(File.size() * 2 / 3);
    TMemoryStream Stream(File);
    TPackedStretch Stretch(Stream, 0, 1 << 20, Packing, "XYZ");  // the stream ends first
    Bytes Got(Data.size(), 0x55);
    const std::size_t Count = Stretch.Read(Got.data(), Got.size());
    EXPECT_GT(Count, 1000u);
    EXPECT_LT(Count, Data.size());
    EXPECT_TRUE(std::equal(Got.begin(), Got.begin() + static_cast<std::ptrdiff_t>(Count), Data.begin()));
    EXPECT_EQ(Got.back(), 0x55);
    EXPECT_TRUE(Stretch.Ended());
    EXPECT_EQ(Stretch.Read(Got.data(), 10), 0u);
  }
  TMemoryStream Empty(Bytes{});
  EXPECT_TRUE(TPackedStretch(Empty, 0, 0, TPacking::Deflate, "XYZ").Ended());
}

// A copy goes on from where its original stands, on its own.
TEST(PackedStretch, CopiesGoOnFromWhereTheyWereMade) {
  const Bytes Data = Picture(200000, 8);
  for (TPacking Packing : Packings) {
    SCOPED_TRACE(static_cast<int>(Packing));
    const Bytes File = Packed(Packing, Data);
    TMemoryStream Stream(File);
    TPackedStretch Original(Stream, 0, static_cast<std::int64_t>(File.size()), Packing, "XYZ");
    ASSERT_EQ(Original.Read(nullptr, 99999), 99999u);
    TPackedStretch Copy(Original);
    Bytes Rest(Data.size() - 99999), Again(Rest.size());
    EXPECT_EQ(Original.Read(Rest.data(), Rest.size()), Rest.size());
    EXPECT_EQ(Copy.Read(Again.data(), Again.size()), Again.size());
    EXPECT_TRUE(std::equal(Rest.begin(), Rest.end(), Data.begin() + 99999));
    EXPECT_EQ(Again, Rest);
  }
}

// Two zlib streams one after another: the first ends where its bytes end,
// and the second starts where the first stopped reading.
TEST(PackedStretch, DeflateStreamsOneAfterAnother) {
  const Bytes First = Picture(70000, 9), Second = Picture(30000, 10);
  Bytes File = Deflate(First);
  const auto FirstBytes = static_cast<std::int64_t>(File.size());
  const Bytes More = Deflate(Second);
  File.insert(File.end(), More.begin(), More.end());
  TMemoryStream Stream(File);
  TPackedStretch Stretch(Stream, 0, static_cast<std::int64_t>(File.size()), TPacking::Deflate, "XYZ");
  ASSERT_EQ(Stretch.Read(nullptr, First.size() - 1), First.size() - 1);
  EXPECT_FALSE(Stretch.StreamEnded());
  ASSERT_EQ(Stretch.Read(nullptr, 1), 1u);
  EXPECT_TRUE(Stretch.StreamEnded());
  EXPECT_EQ(Stretch.Position(), FirstBytes);
  EXPECT_EQ(Stretch.Read(nullptr, 5), 0u) << "nothing past the end of the stream";
  TPackedStretch Next(Stream, Stretch.Position(), static_cast<std::int64_t>(File.size()), TPacking::Deflate, "XYZ");
  Bytes Got(Second.size());
  EXPECT_EQ(Next.Read(Got.data(), Got.size()), Got.size());
  EXPECT_EQ(Got, Second);
}

TEST(PackedStretch, ABrokenDeflateStreamRaisesTheFormatsMessage) {
  Bytes File = Deflate(Picture(5000, 11));
  for (std::size_t I = 2; I < File.size(); ++I) File[I] = static_cast<std::uint8_t>(0xFF - I);
  TMemoryStream Stream(File);
  TPackedStretch Stretch(Stream, 0, static_cast<std::int64_t>(File.size()), TPacking::Deflate, "XYZ");
  Bytes Got(5000);
  try {
    Stretch.Read(Got.data(), Got.size());
    ADD_FAILURE() << "read";
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), Format(gesCompression, {"XYZ"}));
  }
}

}  // namespace
