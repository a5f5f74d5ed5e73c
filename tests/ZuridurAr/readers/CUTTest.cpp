#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/CUT.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace {

// A row as stored: its count word, then the packets given (which should end
// in a zero byte).
Bytes Row(const Bytes& Packets) {
  Bytes R;
  PutUInt16LE(R, std::uint16_t(Packets.size()));
  R.insert(R.end(), Packets.begin(), Packets.end());
  return R;
}

Bytes CutFile(std::uint16_t Width, std::uint16_t Height, const std::vector<Bytes>& Rows) {
  Bytes File;
  for (std::uint16_t V : {Width, Height, std::uint16_t(0)}) PutUInt16LE(File, V);
  for (const Bytes& R : Rows) File.insert(File.end(), R.begin(), R.end());
  return File;
}

struct TPaletteFields {
  std::uint16_t HighestIndex = 255;
  std::array<std::uint16_t, 3> Max = {255, 255, 255};
};

// A palette file of Count entries, entry i being Entry(i), in 512-byte
// blocks that no entry crosses.
template <class F>
Bytes PalFile(const TPaletteFields& H, int Count, F Entry) {
  Bytes File = {'A', 'H'};
  const std::uint16_t Words[] = {0x300, 0, 0x0A, 0, 0, H.HighestIndex, H.Max[0], H.Max[1], H.Max[2]};
  for (std::uint16_t V : Words) PutUInt16LE(File, V);  // file type 10 and sub-type 0 share the third word
  const std::string Id = "Dr. Halo";
  File.insert(File.end(), Id.begin(), Id.end());
  File.resize(40);
  for (int I = 0; I < Count; ++I) {
    if (File.size() % 512 > 506) File.resize((File.size() / 512 + 1) * 512);
    const std::array<std::uint16_t, 3> E = Entry(I);
    for (std::uint16_t V : E) PutUInt16LE(File, V);
  }
  File.resize((File.size() + 511) / 512 * 512);
  return File;
}

// Two rows of width 4: runs and copies, each row ending in its zero byte.
const Bytes TwoRows = CutFile(4, 2, {Row({0x82, 7, 0x02, 8, 9, 0}), Row({0x04, 1, 2, 3, 4, 0})});

TEST(CUT, NeverRecognisedByContent) {
  EXPECT_FALSE(Recognises<TCUTGraphic>(TwoRows));
}

TEST(CUT, AnyFourBytesAreAHeader) {
  TCUTGraphic G;
  TMemoryStream S(Bytes{0x2C, 0x01, 0x96, 0x00});
  ASSERT_TRUE(G.ReadImageProperties(S, 0));
  const TImageProperties& P = G.ImageProperties();
  EXPECT_EQ(P.ImageWidth, 300u);
  EXPECT_EQ(P.ImageHeight, 150u);
  EXPECT_EQ(P.ColorModel, csIndexed);
  EXPECT_EQ(P.SampleBits, 8);
  EXPECT_EQ(P.SampleCount, 1);
  EXPECT_EQ(P.PixelBits, 8);
  EXPECT_EQ(P.CompressionKind, ctRLE);
  TMemoryStream Short(Bytes{1, 0, 1});
  EXPECT_THROW(G.LoadFromStream(Short), EReadError);
}

TEST(CUT, RowsFromAStreamGetTheGreyRamp) {
  TCUTGraphic G;
  ASSERT_EQ(LoadMessage(G, TwoRows), "");
  EXPECT_EQ(G.PixelFormat(), pf8bit);
  EXPECT_EQ(RowBytes(G, 0, 4), (Bytes{7, 7, 8, 9}));
  EXPECT_EQ(RowBytes(G, 1, 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(G.ColorTable()[9], (TPaletteEntry{9, 9, 9, 0}));
  EXPECT_EQ(G.ColorTable()[255], (TPaletteEntry{255, 255, 255, 0}));
}

TEST(CUT, RowsFollowTheirCodes) {
  struct {
    const char* What;
    Bytes File;
    Bytes Row0, Row1;
  } const Cases[] = {
      // The count word is passed over: a wrong one changes nothing.
      {"wrong counts", CutFile(2, 2, {{0, 0, 0x82, 5, 0}, {0xFF, 0xFF, 0x82, 6, 0}}), {5, 5}, {6, 6}},
      // Packets past the width are read, not written; the next row starts
      // after the zero byte.
      {"codes past the width", CutFile(2, 2, {Row({0x83, 5, 0x01, 9, 0}), Row({0x02, 1, 2, 0})}), {5, 5}, {1, 2}},
      // A row that ends early keeps zeros.
      {"short row", CutFile(3, 2, {Row({0x01, 4, 0}), Row({0x83, 1, 0})}), {4, 0, 0}, {1, 1, 1}},
      // Data that end inside a row cut it there; later rows stay zero.
      {"data end in a copy", CutFile(3, 2, {{3, 0, 0x03, 4, 5}}), {4, 5, 0}, {0, 0, 0}},
      {"data end in a run", CutFile(3, 2, {{3, 0, 0x83}}), {0, 0, 0}, {0, 0, 0}},
      {"data end after a row", CutFile(3, 2, {Row({0x83, 1, 0})}), {1, 1, 1}, {0, 0, 0}},
  };
  for (const auto& Case : Cases) {
    TCUTGraphic G;
    ASSERT_EQ(LoadMessage(G, Case.File), "") << Case.What;
    EXPECT_EQ(RowBytes(G, 0, Case.Row0.size()), Case.Row0) << Case.What;
    EXPECT_EQ(RowBytes(G, 1, Case.Row1.size()), Case.Row1) << Case.What;
  }
}

TEST(CUT, ReadsFromTheStreamsPosition) {
  Bytes File = {0xEE, 0xEE};
  File.insert(File.end(), TwoRows.begin(), TwoRows.end());
  TMemoryStream S(File);
  S.SetPosition(2);
  TCUTGraphic G;
  G.LoadFromStream(S);
  EXPECT_EQ(RowBytes(G, 1, 4), (Bytes{1, 2, 3, 4}));
}

TEST(CUT, RowsLongerThanTheReadWindow) {
  // Rows of 3000 pixels, each coded as copies of 100 bytes: more than the
  // longest row's worth of data in all, so the window refills in between.
  const std::uint16_t Width = 3000, Height = 40;
  std::vector<Bytes> Rows;
  for (int Y = 0; Y < Height; ++Y) {
    Bytes Packets;
    for (int X = 0; X < Width; X += 100) {
      Packets.push_back(100);
      for (int I = 0; I < 100; ++I) Packets.push_back(std::uint8_t((X + I + Y) % 251));
    }
    Packets.push_back(0);
    Rows.push_back(Row(Packets));
  }
  TCUTGraphic G;
  ASSERT_EQ(LoadMessage(G, CutFile(Width, Height, Rows)), "");
  for (int Y : {0, 21, 39})
    for (int X : {0, 1234, 2999}) EXPECT_EQ(G.ScanLine(Y)[X], (X + Y) % 251) << X << "," << Y;
}

TEST(CUT, PicturesTheDataCannotFillAreRefused) {
  TCUTGraphic G;
  EXPECT_EQ(LoadMessage(G, CutFile(65535, 65535, {Row({0x82, 1, 0})})), TooShort("CUT", 65535, 65535));
  EXPECT_EQ(LoadMessage(G, CutFile(1000, 2, {})), TooShort("CUT", 1000, 2));
  // An empty picture needs no data.
  ASSERT_EQ(LoadMessage(G, CutFile(0, 9, {})), "");
  EXPECT_TRUE(G.Empty());
}

class CUTPaletteFile : public ::testing::Test {
protected:
  std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("perlindre-cut-" + std::to_string(getpid()));
  void SetUp() override { std::filesystem::create_directories(Dir); }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::string Write(const std::string& Name, const Bytes& Content) {
    const std::string Path = (Dir / Name).string();
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Content.data()), std::streamsize(Content.size()));
    return Path;
  }
  // Loads a one-pixel picture of Index with Palette beside it as PalName.
  TPaletteEntry ColourOf(std::uint8_t Index, const Bytes& Palette, const std::string& PalName = "p.pal") {
    Write(PalName, Palette);
    TCUTGraphic G;
    G.LoadFromFile(Write("p.cut", CutFile(1, 1, {Row({0x81, Index, 0})})));
    std::filesystem::remove(Dir / PalName);
    return G.ColorTable()[Index];
  }
};

TEST_F(CUTPaletteFile, EntriesScaledByTheDeclaredMaxima) {
  const auto Entry = [](int I) { return std::array<std::uint16_t, 3>{std::uint16_t(I % 64), 63, std::uint16_t(I % 7)}; };
  struct {
    TPaletteFields Header;
    std::uint8_t Index;
    TPaletteEntry Expected;
  } const Cases[] = {
      // 0..63: 30 x 255 / 63 = 121.4; 63 is white; 2 x 255 / 63 = 8.1.
      {{.Max = {63, 63, 63}}, 30, {121, 255, 8, 0}},
      {{.Max = {255, 255, 255}}, 30, {30, 63, 2, 0}},
      // Each component has its own maximum; values above it are full.
      {{.Max = {63, 255, 6}}, 13, {53, 63, 255, 0}},  // 13 x 255 / 63 = 52.6
      // No range declared: the words' low bytes.
      {{.Max = {0, 0, 0}}, 30, {30, 63, 2, 0}},
  };
  for (const auto& Case : Cases) EXPECT_EQ(ColourOf(Case.Index, PalFile(Case.Header, 256, Entry)), Case.Expected);
  // Sixteen-bit ranges keep their precision: 40000 of 65535 is 155.6.
  const auto Wide = [](int) { return std::array<std::uint16_t, 3>{40000, 65535, 0}; };
  EXPECT_EQ(ColourOf(3, PalFile({.Max = {65535, 65535, 65535}}, 256, Wide)), (TPaletteEntry{156, 255, 0, 0}));
}

TEST_F(CUTPaletteFile, EntriesNeverCrossABlock) {
  // 78 entries fit behind the header; the 79th starts the second block,
  // which holds 85, and the 164th the third.
  const auto Entry = [](int I) { return std::array<std::uint16_t, 3>{std::uint16_t(I), 1, 2}; };
  const Bytes Palette = PalFile({}, 256, Entry);
  ASSERT_EQ(Palette.size(), 4u * 512);
  EXPECT_EQ(GetUInt16LE(&Palette[512]), 78);
  for (int I : {0, 77, 78, 162, 163, 255})
    EXPECT_EQ(ColourOf(std::uint8_t(I), Palette), (TPaletteEntry{std::uint8_t(I), 1, 2, 0})) << I;
}

TEST_F(CUTPaletteFile, HowManyEntries) {
  const auto Entry = [](int I) { return std::array<std::uint16_t, 3>{std::uint16_t(I % 256 + 1), 0, 0}; };
  // Fewer entries than indices: the others are black.
  const Bytes Four = PalFile({.HighestIndex = 3}, 4, Entry);
  EXPECT_EQ(ColourOf(3, Four), (TPaletteEntry{4, 0, 0, 0}));
  EXPECT_EQ(ColourOf(4, Four), (TPaletteEntry{0, 0, 0, 0}));
  // More than 256: the first 256 are used.
  const Bytes Many = PalFile({.HighestIndex = 299}, 300, Entry);
  EXPECT_EQ(ColourOf(0, Many), (TPaletteEntry{1, 0, 0, 0}));
  EXPECT_EQ(ColourOf(254, Many), (TPaletteEntry{255, 0, 0, 0}));
  // A file that ends before the blocks its entries need.
  Bytes Short = PalFile({}, 256, Entry);
  Short.resize(1000);
  Write("p.pal", Short);
  TCUTGraphic G;
  EXPECT_THROW(G.LoadFromFile(Write("p.cut", TwoRows)), EReadError);
}

TEST_F(CUTPaletteFile, WhichPaletteFile) {
  const auto Entry = [](int) { return std::array<std::uint16_t, 3>{10, 20, 30}; };
  // A case-blind system finds an upper-case extension too.
  EXPECT_EQ(ColourOf(5, PalFile({}, 256, Entry), "p.PAL"), (TPaletteEntry{10, 20, 30, 0}));
  // None beside the file: grey.
  TCUTGraphic G;
  G.LoadFromFile(Write("alone.cut", TwoRows));
  EXPECT_EQ(G.ColorTable()[7], (TPaletteEntry{7, 7, 7, 0}));
  EXPECT_EQ(G.PalettePath(), (Dir / "alone.pal").string());
  // A later load from a stream keeps the palette file of the last file.
  Write("with.pal", PalFile({}, 256, Entry));
  G.LoadFromFile(Write("with.cut", TwoRows));
  LoadBytes(G, CutFile(1, 1, {Row({0x81, 7, 0})}));
  EXPECT_EQ(G.ColorTable()[7], (TPaletteEntry{10, 20, 30, 0}));
}

}  // namespace
