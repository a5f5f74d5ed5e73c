#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "platform/Classes.h"

namespace {

TMemoryStream Bytes(std::initializer_list<std::uint8_t> Data) { return TMemoryStream(std::vector<std::uint8_t>(Data)); }

TEST(Streams, ReadGivesWhatIsLeftAndReadBufferRaises) {
  TMemoryStream S = Bytes({1, 2, 3, 4, 5});
  std::uint8_t Buffer[8] = {};
  S.SetPosition(3);
  EXPECT_EQ(S.Read(Buffer, 8), 2);
  EXPECT_EQ(Buffer[0], 4);
  EXPECT_EQ(S.Position(), 5);
  S.SetPosition(3);
  EXPECT_THROW(S.ReadBuffer(Buffer, 3), EReadError);
  S.SetPosition(0);
  EXPECT_NO_THROW(S.ReadBuffer(Buffer, 5));
  EXPECT_THROW(S.ReadBuffer(Buffer, -1), EReadError);
}

TEST(Streams, SeekingBeforeTheStartRaisesAndBeyondTheEndReadsNothing) {
  TMemoryStream S = Bytes({1, 2, 3});
  EXPECT_THROW(S.Seek(-1, soBeginning), EStreamError);
  EXPECT_THROW(S.Seek(-4, soEnd), EStreamError);
  EXPECT_EQ(S.Position(), 0);
  EXPECT_EQ(S.Seek(-1, soEnd), 2);
  EXPECT_EQ(S.Seek(10, soCurrent), 12);
  std::uint8_t B;
  EXPECT_EQ(S.Read(&B, 1), 0);
  EXPECT_EQ(S.Remaining(), 0);
  EXPECT_THROW(S.Seek(INT64_MAX, soCurrent), EStreamError);  // would wrap
}

TEST(Streams, MemoryWritePastTheEndGrows) {
  TMemoryStream S;
  S.SetPosition(2);
  S.WriteBuffer("ab", 2);
  EXPECT_EQ(S.Size(), 4);
  EXPECT_EQ(S.Data(), (std::vector<std::uint8_t>{0, 0, 'a', 'b'}));
}

class FileStreams : public ::testing::Test {
protected:
  std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("perlindre-streams-" + std::to_string(getpid()));
  void SetUp() override { std::filesystem::create_directories(Dir); }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // A file of Bytes bytes of a pattern that repeats nowhere near a read's
  // size (I x Step + I / Period): gives its name and its bytes.
  std::string PatternFile(const char* Name, std::size_t Bytes, unsigned Step, unsigned Period,
                          std::vector<std::uint8_t>& Data) {
    Data.resize(Bytes);
    for (std::size_t I = 0; I < Bytes; ++I) Data[I] = static_cast<std::uint8_t>(I * Step + I / Period);
    const std::string Path = (Dir / Name).string();
    TFileStream Out(Path, fmCreate);
    Out.WriteBuffer(Data.data(), static_cast<std::int64_t>(Bytes));
    return Path;
  }
};

TEST_F(FileStreams, RoundTripAndReopen) {
  std::string Name = (Dir / "data.bin").string();
  {
    TFileStream Out(Name, fmCreate);
    Out.WriteBuffer("hello world", 11);
    Out.Seek(0, soBeginning);
    Out.WriteBuffer("J", 1);
    EXPECT_EQ(Out.Size(), 11);
  }
  TFileStream In(Name);
  EXPECT_EQ(In.Size(), 11);
  char Text[12] = {};
  In.Seek(6, soBeginning);
  In.ReadBuffer(Text, 5);
  EXPECT_STREQ(Text, "world");
  In.SetPosition(0);
  EXPECT_EQ(In.Read(Text, 11), 11);
  EXPECT_EQ(std::string(Text, 5), "Jello");
  EXPECT_THROW(In.ReadBuffer(Text, 1), EReadError);
  EXPECT_EQ(In.Write("x", 1), 0);  // read-only
}

// Large reads bypass the read-ahead, small ones go through it: mixed in
// any order, with seeks between, every read gives the bytes at the stream's
// position and moves it on by what it gave.
TEST_F(FileStreams, LargeAndSmallReadsInAnyOrder) {
  std::vector<std::uint8_t> Data;
  const std::string Name = PatternFile("mixed.bin", 1000000, 7, 251, Data);
  struct TStep {
    std::int64_t SeekTo;  // -1: read on from where the last read ended
    std::int64_t Count;
  };
  const TStep Steps[] = {{-1, 3},      {-1, 300000}, {-1, 5},      {-1, 9000},   {-1, 1},     {50, 400000},
                         {-1, 7},      {999990, 4},  {10, 262144}, {-1, 262144}, {-1, 2},     {-1, 18000},
                         {-1, 600000}, {-1, 18000},  {950000, 300000}};
  TFileStream In(Name);
  std::int64_t Expected = 0;
  for (const TStep& Step : Steps) {
    if (Step.SeekTo >= 0) Expected = In.Seek(Step.SeekTo, soBeginning);
    const std::int64_t Want = std::min<std::int64_t>(Step.Count, std::int64_t(Data.size()) - Expected);
    std::vector<std::uint8_t> Got(static_cast<std::size_t>(Step.Count));
    ASSERT_EQ(In.Read(Got.data(), Step.Count), Want) << "at " << Expected;
    EXPECT_TRUE(std::equal(Got.begin(), Got.begin() + Want, Data.begin() + Expected)) << "at " << Expected;
    Expected += Want;
    EXPECT_EQ(In.Position(), Expected);
  }
  EXPECT_EQ(In.Read(Data.data(), 300000), 0);  // at the end
}

// Rows read into places Stride apart, from a file stream (what its
// read-ahead holds first, then straight from the file) and from a memory
// stream, after a mix of small reads and seeks: every row gets the file's
// bytes at its place, a row the file ends inside keeps what there was and
// is not counted, the gaps between rows stay untouched, and the position
// moves on by the bytes read.
TEST_F(FileStreams, RowsIntoPlacesStrideApart) {
  std::vector<std::uint8_t> Data;
  const std::string Name = PatternFile("rows.bin", 700000, 13, 253, Data);
  constexpr std::uint8_t Gap = 0xA5;
  struct TCase {
    const char* Name;
    std::int64_t SeekTo, SmallRead;  // a small read after the seek fills the read-ahead
    std::int64_t RowBytes, Count;
    bool Upwards;
  };
  const TCase Cases[] = {
      {"downwards, partly from the read-ahead", 100, 10, 18000, 30, false},
      {"upwards", 5, 1, 18001, 25, true},
      {"more rows than one system call takes", 0, 0, 300, 2200, false},
      {"small rows through the read-ahead", 7, 3, 17, 500, true},
      {"the file ends inside the fifth row", 700000 - 4 * 20000 - 123, 0, 20000, 9, false},
      {"the file ends inside a row of the read-ahead", 700000 - 3000, 100, 1000, 5, true},
      {"at the end", 700000, 0, 5000, 3, false},
      {"no bytes per row", 0, 0, 0, 4, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFileStream File(Name);
    TMemoryStream Memory(Data);
    for (TStream* S : std::initializer_list<TStream*>{&File, &Memory}) {
      SCOPED_TRACE(S == &File ? "file" : "memory");
      S->Seek(C.SeekTo, soBeginning);
      std::vector<std::uint8_t> Small(static_cast<std::size_t>(C.SmallRead));
      S->Read(Small.data(), C.SmallRead);
      const std::int64_t Start = S->Position();
      const std::int64_t Stride = C.RowBytes + 3;
      std::vector<std::uint8_t> Places(static_cast<std::size_t>(Stride * C.Count), Gap);
      std::uint8_t* First = Places.data() + (C.Upwards ? Stride * (C.Count - 1) : 0);
      const std::int64_t Left = std::max<std::int64_t>(std::int64_t(Data.size()) - Start, 0);
      const std::int64_t Read = std::min(Left, C.RowBytes * C.Count);
      const std::int64_t WholeRows = C.RowBytes ? std::min(C.Count, Left / C.RowBytes) : C.Count;
      EXPECT_EQ(S->ReadRows(First, C.Upwards ? -Stride : Stride, C.RowBytes, C.Count), WholeRows);
      EXPECT_EQ(S->Position(), Start + Read);
      for (std::int64_t R = 0; R < C.Count; ++R) {
        const std::uint8_t* Row = First + (C.Upwards ? -R : R) * Stride;
        const std::int64_t Have = std::clamp<std::int64_t>(Read - R * C.RowBytes, 0, C.RowBytes);
        ASSERT_TRUE(std::equal(Row, Row + Have, Data.begin() + Start + R * C.RowBytes)) << "row " << R;
        ASSERT_TRUE(std::all_of(Row + Have, Row + Stride, [](std::uint8_t B) { return B == Gap; })) << "row " << R;
      }
      // Reads after the rows go on from where they ended.
      std::uint8_t Next[4] = {};
      const std::int64_t After = std::min<std::int64_t>(4, Left - Read);
      ASSERT_EQ(S->Read(Next, 4), std::max<std::int64_t>(After, 0));
      if (After > 0) {
        EXPECT_TRUE(std::equal(Next, Next + After, Data.begin() + Start + Read));
      }
    }
  }
}

TEST_F(FileStreams, OpenErrorsNameThePathAndTheReason) {
  for (std::string Name : {(Dir / "missing.tga").string(), Dir.string()}) {
    try {
      TFileStream S(Name);
      FAIL() << Name << " opened";
    } catch (const EFOpenError& E) {
      EXPECT_NE(E.Message().find(Name), std::string::npos) << E.Message();
      EXPECT_GT(E.Message().size(), Name.size() + 30) << "no reason given: " << E.Message();
    }
  }
  EXPECT_THROW(TFileStream((Dir / "no" / "dir.bin").string(), fmCreate), EFCreateError);
}

TEST(Streams, ResourcesByNameAndNumber) {
  RegisterResource("Logo", {9, 8, 7});
  RegisterResource(42, {1});
  TResourceStream ByName("LOGO");  // names ignore case
  EXPECT_EQ(ByName.Size(), 3);
  std::uint8_t B[3];
  ByName.ReadBuffer(B, 3);
  EXPECT_EQ(B[2], 7);
  EXPECT_THROW(ByName.WriteBuffer(B, 1), EWriteError);
  EXPECT_EQ(TResourceStream(42).Size(), 1);
  EXPECT_THROW(TResourceStream("other"), EResNotFound);
  UnregisterResources();
  EXPECT_THROW(TResourceStream(42), EResNotFound);
}

}  // namespace
