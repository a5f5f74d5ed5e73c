#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/TIFF.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"
#include "ZuridurAr/readers/TIFFBuilder.h"

namespace {

using namespace TIFFTest;

const std::string Invalid = "Ne peux pas charger l'image. Format de fichier TIF/TIFF invalide ou inattendue.";
const std::string NoCompression =
    "Ne peux pas charger l'image. Le procédé de compression n'est pas supporté par les fichiers TIF/TIFF.";
const std::string BadColors = "Format de couleur invalide dans le fichier TIF/TIFF.";

// Blue, green, red of pixel X in row Y of a 24- or 32-bit bitmap.
std::vector<unsigned> BGR(const TBitmap& B, int X, int Y) {
  const std::uint8_t* P = B.ScanLine(Y) + X * (B.PixelFormat() == pf32bit ? 4 : 3);
  return {P[0], P[1], P[2]};
}

TEST(TIFF, CanLoadChecksOrderVersionAndDirectory) {
  const Bytes Good = Build({.Entries = Grey8(2, 1), .Chunks = {{1, 2}}});
  struct {
    std::size_t At;
    std::uint8_t Byte;
    bool Expected;
  } const Cases[] = {
      {0, 'I', true}, {0, 'X', false}, {2, 43, false}, {7, 0x7F, false},
  };
  for (const auto& Case : Cases) {
    Bytes Data = Good;
    Data[Case.At] = Case.Byte;
    EXPECT_EQ(Recognises<TTIFFGraphic>(Data), Case.Expected) << Case.At;
  }
  TMemoryStream Short(Bytes(Good.begin(), Good.begin() + 8));
  EXPECT_FALSE(TTIFFGraphic::CanLoad(Short));
}

// The same picture in either byte order decodes to the same pixels, 16-bit
// samples and colour maps included.
TEST(TIFF, BothByteOrders) {
  for (bool Big : {false, true}) {
    SCOPED_TRACE(Big ? "MM" : "II");
    TTIFFGraphic G;
    Bytes Rgb16;
    for (std::uint16_t V : {0xFFFF, 0x8000, 0x0000}) Put16(Rgb16, V, Big);
    LoadBytes(G, Build({.Big = Big,
                        .Entries = {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {16, 16, 16}}, {259, 3, {1}},
                                    {262, 3, {2}}, {277, 3, {3}}},
                        .Chunks = {Rgb16}}));
    EXPECT_EQ(BGR(G, 0, 0), (std::vector<unsigned>{0, 127, 255}));

    TTIFFGraphic P;
    std::vector<std::uint32_t> Map(3 * 16, 0);
    Map[1] = 0xFF00;           // red of entry 1
    Map[16 + 1] = 0x1200;      // green
    Map[32 + 1] = 0x3400;      // blue
    LoadBytes(P, Build({.Big = Big,
                        .Entries = {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {4}}, {259, 3, {1}}, {262, 3, {3}},
                                    {320, 3, Map}},
                        .Chunks = {{0x10}}}));
    EXPECT_EQ(RGBA(P, 0, 0), (std::vector<unsigned>{255, 18, 52, 255}));  // the high bytes
    EXPECT_EQ(RGBA(P, 1, 0), (std::vector<unsigned>{0, 0, 0, 255}));
  }
}

// Values held in the entry come in file order whatever the byte order.
TEST(TIFF, InlineValuesInFileOrder) {
  for (bool Big : {false, true}) {
    TTIFFGraphic G;
    TMemoryStream S(Build({.Big = Big,
                           .Entries = {{256, 3, {2}}, {257, 3, {2}}, {258, 3, {8, 8, 8}}, {259, 3, {1}},
                                       {262, 3, {6}}, {277, 3, {3}}, {530, 3, {2, 1}}},
                           .Chunks = {Bytes(16)}}));
    ASSERT_TRUE(G.ReadImageProperties(S, 0));
    EXPECT_EQ(G.ImageProperties().SubSamplingFactors, (TByteArray{2, 1})) << Big;
    TByteArray Four;
    TMemoryStream S2(Build({.Big = Big, .Entries = {{256, 3, {1}}, {257, 3, {1}}, {700, 1, {1, 2, 3, 4}}}, .Chunks = {}}));
    ASSERT_TRUE(G.ReadImageProperties(S2, 0));
    G.GetValueList(700, Four);
    EXPECT_EQ(Four, (TByteArray{1, 2, 3, 4})) << Big;
  }
}

TEST(TIFF, Resolutions) {
  struct {
    std::vector<std::uint32_t> X;
    std::uint32_t Unit;
    float Expected;
  } const Cases[] = {
      {{300, 1}, 2, 300.0f},
      {{254, 1}, 3, 10.0f},
      {{72, 0}, 2, 0.0f},  // over 0: the default
  };
  for (const auto& Case : Cases) {
    TTIFFGraphic G;
    TMemoryStream S(Build({.Entries = {{256, 3, {1}}, {257, 3, {1}}, {282, 5, Case.X}, {296, 3, {Case.Unit}}}, .Chunks = {}}));
    ASSERT_TRUE(G.ReadImageProperties(S, 0));
    EXPECT_FLOAT_EQ(G.ImageProperties().ResolutionX, Case.Expected);
  }
}

TEST(TIFF, DirectoryChains) {
  TTIFFGraphic G;
  TMemoryStream Loop(Build({.Entries = Grey8(1, 1), .Chunks = {{7}}, .LoopToSelf = true}));
  for (std::uint32_t Frame : {0u, 1u, 1000000u}) {
    Loop.SetPosition(0);
    EXPECT_EQ(G.ReadImageProperties(Loop, Frame), Frame == 0) << Frame;
  }
  // An entry count beyond the file, and a list that points past its end.
  Bytes Data = Build({.Entries = Grey8(1, 1), .Chunks = {{7}}});
  Bytes Huge = Data;
  Huge[GetUInt32LE(&Data[4])] = 0xFF;
  EXPECT_EQ(LoadError<TTIFFGraphic>(Huge), Invalid);
  EXPECT_EQ(LoadError<TTIFFGraphic>(
                Build({.Entries = {{256, 3, {1}}, {257, 3, {1}}, {259, 3, {1}}, {273, 4, {}, 0x10000000, 8}},
                       .Chunks = {{7}}, .Offsets = false})),
            Invalid);
  EXPECT_EQ(LoadError<TTIFFGraphic>(Build({.Entries = {{256, 3, {0}}, {257, 3, {1}}}, .Chunks = {}})), Invalid);
  EXPECT_EQ(LoadError<TTIFFGraphic>(Build({})), Invalid);  // no entries
}

TEST(TIFF, RefusedWithMessages) {
  struct {
    const char* Label;
    std::vector<TField> Entries;
    std::string Expected;
  } const Cases[] = {
      {"no compression tag", {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8}}}, NoCompression},
      {"old-style JPEG", {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8}}, {259, 3, {6}}}, NoCompression},
      {"JBIG", {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8}}, {259, 3, {34661}}}, NoCompression},
      {"16-bit indices", {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {16}}, {259, 3, {1}}, {262, 3, {3}}}, BadColors},
      {"floating point",
       {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {32}}, {259, 3, {1}}, {339, 3, {3}}},
       "Ne peux pas charger l'image. Les échantillons en virgule flottante ne sont pas supporté par les fichiers "
       "TIF/TIFF."},
      {"palette without colour map",
       {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {3}}},
       "Ne peux pas charger l'image. La palette du fichier TIF/TIFF est invalide."},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(LoadError<TTIFFGraphic>(Build({.Entries = Case.Entries, .Chunks = {Bytes(8)}})), Case.Expected)
        << Case.Label;
  EXPECT_EQ(LoadError<TTIFFGraphic>(Build({.Entries = Grey8(5000, 5000), .Chunks = {Bytes(8)}})),
            TooShort("TIF/TIFF", 5000, 5000));
}

TEST(TIFF, StripRules) {
  // RowsPerStrip absent: one strip; a last strip that holds fewer rows.
  TTIFFGraphic One;
  LoadBytes(One, Build({.Entries = Grey8(2, 2), .Chunks = {{1, 2, 3, 4}}}));
  EXPECT_EQ(RowBytes(One, 1, 2), (Bytes{3, 4}));
  TTIFFGraphic Strips;
  auto Entries = Grey8(1, 3);
  Entries.push_back({278, 3, {2}});
  LoadBytes(Strips, Build({.Entries = Entries, .Chunks = {{1, 2}, {3}}}));
  EXPECT_EQ(RowBytes(Strips, 2, 1), (Bytes{3}));
  // PackBits strips without byte counts: each runs to the next strip's data.
  TTIFFGraphic Packed;
  Entries = Grey8(2, 2);
  Entries[3] = {259, 3, {32773}};
  Entries.push_back({278, 3, {1}});
  LoadBytes(Packed, Build({.Entries = Entries, .Chunks = {{0xFF, 9}, {1, 5, 6}}, .Counts = false}));
  EXPECT_EQ(RowBytes(Packed, 0, 2), (Bytes{9, 9}));
  EXPECT_EQ(RowBytes(Packed, 1, 2), (Bytes{5, 6}));
  // A strip outside the file leaves its rows zero.
  TTIFFGraphic Outside;
  Bytes Data = Build({.Entries = Entries, .Chunks = {{0xFF, 9}, {0xFF, 7}}});
  const std::uint32_t Second = static_cast<std::uint32_t>(Data.size() + 100);
  Data = Build({.Entries = Entries, .Chunks = {{0xFF, 9}, {0xFF, 7}}, .SecondOffset = Second});
  LoadBytes(Outside, Data);
  EXPECT_EQ(RowBytes(Outside, 0, 2), (Bytes{9, 9}));
  EXPECT_EQ(RowBytes(Outside, 1, 2), (Bytes{0, 0}));
  // An uncompressed strip whose count ends inside its rows: its data cannot
  // fill them, whatever bytes follow it.
  Entries = Grey8(2, 2);
  Entries.push_back({279, 4, {3}});
  EXPECT_EQ(LoadError<TTIFFGraphic>(Build({.Entries = Entries, .Chunks = {{1, 2, 3, 4}}, .Counts = false})),
            TooShort("TIF/TIFF", 2, 2));
  // Rows per strip whose strip size passes 32 bits.
  Entries = Grey8(2, 2);
  Entries.push_back({278, 4, {0x80000001}});
  EXPECT_EQ(LoadError<TTIFFGraphic>(Build({.Entries = Entries, .Chunks = {{1, 2, 3, 4}}})), Invalid);
}

TEST(TIFF, ExtraSamplesAndGrey) {
  auto Rgba = [](std::uint32_t Extra) {
    return Build({.Entries = {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8, 8, 8, 8}}, {259, 3, {1}}, {262, 3, {2}},
                              {277, 3, {4}}, {338, 3, {Extra}}},
                  .Chunks = {{10, 20, 30, 40}}});
  };
  TTIFFGraphic Associated, Unassociated;
  LoadBytes(Associated, Rgba(1));
  EXPECT_EQ(Associated.PixelFormat(), pf32bit);
  EXPECT_EQ(RowBytes(Associated, 0, 4), (Bytes{30, 20, 10, 40}));
  EXPECT_EQ(Associated.AlphaFormat(), afDefined);
  LoadBytes(Unassociated, Rgba(2));
  EXPECT_EQ(Unassociated.ImageProperties().SampleCount, 3);
  EXPECT_EQ(RowBytes(Unassociated, 0, 3), (Bytes{30, 20, 10}));
  // Grey and alpha: the alpha is passed over.
  TTIFFGraphic GreyAlpha;
  LoadBytes(GreyAlpha, Build({.Entries = {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8, 8}}, {259, 3, {1}},
                                          {262, 3, {1}}, {277, 3, {2}}, {338, 3, {2}}},
                              .Chunks = {{10, 99, 20, 99}}}));
  EXPECT_EQ(RowBytes(GreyAlpha, 0, 2), (Bytes{10, 20}));
  // WhiteIsZero: entry 0 is white.
  TTIFFGraphic White;
  LoadBytes(White, Build({.Entries = {{256, 3, {8}}, {257, 3, {1}}, {259, 3, {1}}, {262, 3, {0}}},
                          .Chunks = {{0x80}}}));
  EXPECT_EQ(RGBA(White, 0, 0), (std::vector<unsigned>{0, 0, 0, 255}));
  EXPECT_EQ(RGBA(White, 1, 0), (std::vector<unsigned>{255, 255, 255, 255}));
}

// Tiles cut at the right and bottom edges.
TEST(TIFF, TilesCutAtEdges) {
  std::vector<Bytes> Tiles;
  for (std::uint8_t T = 0; T < 4; ++T) Tiles.push_back(Bytes(16 * 16, static_cast<std::uint8_t>(10 * (T + 1))));
  Tiles[3][1 * 16 + 1] = 99;  // row 1, column 1 of the last tile: pixel (17, 17)
  TTIFFGraphic G;
  LoadBytes(G, Build({.Entries = {{256, 3, {20}}, {257, 3, {18}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                                  {322, 3, {16}}, {323, 3, {16}}},
                      .Chunks = Tiles, .Tiled = true}));
  ASSERT_EQ(G.Width(), 20);
  ASSERT_EQ(G.Height(), 18);
  EXPECT_EQ(G.ScanLine(0)[15], 10);
  EXPECT_EQ(G.ScanLine(0)[16], 20);
  EXPECT_EQ(G.ScanLine(16)[0], 30);
  EXPECT_EQ(G.ScanLine(17)[17], 99);
  EXPECT_EQ(G.ScanLine(17)[19], 40);
}

TEST(TIFF, PlanesAndBlocks) {
  // Planes of red, green and blue in three strips.
  TTIFFGraphic Planar;
  LoadBytes(Planar, Build({.Entries = {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8, 8, 8}}, {259, 3, {1}},
                                       {262, 3, {2}}, {277, 3, {3}}, {284, 3, {2}}},
                           .Chunks = {{1, 2}, {3, 4}, {5, 6}}}));
  EXPECT_EQ(RowBytes(Planar, 0, 6), (Bytes{5, 3, 1, 6, 4, 2}));
  // YCbCr in 2 x 2 blocks: grey levels from the luma samples.
  TTIFFGraphic Blocks;
  LoadBytes(Blocks, Build({.Entries = {{256, 3, {3}}, {257, 3, {2}}, {258, 3, {8, 8, 8}}, {259, 3, {1}},
                                       {262, 3, {6}}, {277, 3, {3}}, {530, 3, {2, 2}}},
                           .Chunks = {{10, 20, 30, 40, 128, 128, 50, 60, 70, 80, 128, 128}}}));
  EXPECT_EQ(BGR(Blocks, 0, 0), (std::vector<unsigned>{10, 10, 10}));
  EXPECT_EQ(BGR(Blocks, 1, 1), (std::vector<unsigned>{40, 40, 40}));
  EXPECT_EQ(BGR(Blocks, 2, 1), (std::vector<unsigned>{70, 70, 70}));
}

// Horizontal differencing on whole 16-bit samples and on pixels of two samples.
TEST(TIFF, PredictorOnWholeSamples) {
  for (bool Big : {false, true}) {
    Bytes Diffs;
    for (std::uint16_t V : {0x1000, 0x7000, 0x1000}) Put16(Diffs, V, Big);  // 0x1000, 0x8000, 0x9000
    TTIFFGraphic G;
    LoadBytes(G, Build({.Big = Big,
                        .Entries = {{256, 3, {3}}, {257, 3, {1}}, {258, 3, {16}}, {259, 3, {32773}}, {262, 3, {1}},
                                    {317, 3, {2}}},
                        .Chunks = {Literal(Diffs)}}));
    EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{15, 127, 143})) << Big;
  }
  TTIFFGraphic Two;
  LoadBytes(Two, Build({.Entries = {{256, 3, {3}}, {257, 3, {1}}, {258, 3, {8, 8}}, {259, 3, {32773}},
                                    {262, 3, {1}}, {277, 3, {2}}, {317, 3, {2}}, {338, 3, {2}}},
                        .Chunks = {Literal({10, 1, 5, 2, 250, 3})}}));
  EXPECT_EQ(RowBytes(Two, 0, 3), (Bytes{10, 15, 9}));
}

}  // namespace

namespace {

// Depths without bitmap rows are widened before conversion; depths no row
// holds are refused by the colour manager, never divided by.
TEST(TIFF, OddDepths) {
  struct {
    std::uint32_t Bits;
    Bytes Row;
    Bytes Expected;
  } const Cases[] = {
      {12, {0xFF, 0xF8, 0x00}, {255, 127}},
      {6, {0xFC, 0x80}, {255, 32}},
      {3, {0xE4}, {255, 36}},
  };
  for (const auto& Case : Cases) {
    TTIFFGraphic G;
    LoadBytes(G, Build({.Entries = {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {Case.Bits}}, {259, 3, {1}}, {262, 3, {1}}},
                        .Chunks = {Case.Row}}));
    EXPECT_EQ(RowBytes(G, 0, 2), Case.Expected) << Case.Bits;
  }
  const std::string BadDepth =
      "Profondeur des couleurs invalide. Elle doit être de 1, 2, 4, 8, or 16 bits par échantillon.";
  for (std::uint32_t Bits : {0u, 32u}) {
    TTIFFGraphic G;
    EXPECT_EQ(LoadMessage(G, Build({.Entries = {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {Bits}}, {259, 3, {1}}},
                                    .Chunks = {Bytes(8)}})),
              BadDepth)
        << Bits;
  }
}

}  // namespace

namespace {

// Strips that all point at the same bytes hold them once.
TEST(TIFF, SharedStripDataCountsOnce) {
  auto Entries = Grey8(1, 4);
  Entries.push_back({278, 3, {1}});
  Entries.push_back({273, 4, {8, 8, 8, 8}});
  Entries.push_back({279, 4, {1, 1, 1, 1}});
  EXPECT_EQ(LoadError<TTIFFGraphic>(Build({.Entries = Entries, .Chunks = {{5}}, .Counts = false, .Offsets = false})),
            TooShort("TIF/TIFF", 1, 4));
}

// FillOrder 2 reverses the bits of every byte, not only of fax data.
TEST(TIFF, FillOrderOfPlainData) {
  TTIFFGraphic G;
  LoadBytes(G, Build({.Entries = {{256, 3, {8}}, {257, 3, {1}}, {259, 3, {1}}, {262, 3, {1}}, {266, 3, {2}}},
                      .Chunks = {{0x01}}}));
  EXPECT_EQ(RowBytes(G, 0, 1), (Bytes{0x80}));
}

}  // namespace

namespace {

// Entries of a Width x 1 picture: Bits bits a sample, Samples samples,
// photometric Photometric, uncompressed.
std::vector<TField> Pixels(std::uint32_t Width, std::uint32_t Photometric, std::uint32_t Samples,
                           std::uint32_t Bits = 8) {
  return {{256, 3, {Width}},       {257, 3, {1}}, {258, 3, std::vector<std::uint32_t>(Samples, Bits)},
          {259, 3, {1}},           {262, 3, {Photometric}}, {277, 3, {Samples}}};
}

// Files built the way an attacker (or a broken writer) would build them:
// each is refused with its message, never read or written past a row, never
// divided by zero, and never worked on beyond what its data can make.
TEST(TIFF, HostileFilesAreRefused) {
  const std::string BadSubSampling = "Subsampling value is invalid. Allowed are 1, 2 and 4.";
  // Colour samples declared as extra samples.
  auto Extra = [](std::vector<TField> Entries, std::vector<std::uint32_t> Kinds) {
    Entries.push_back({338, 3, Kinds});
    return Entries;
  };
  // Samples per pixel of a type no count has: read as 1 before.
  auto TypedSamples = [](std::uint16_t Type) {
    auto Entries = Pixels(4, 2, 3);
    Entries[5] = {277, Type, {3}};
    return Entries;
  };
  // A tiled YCbCr picture whose subsampling has a 0, which tile geometry
  // divided by.
  auto Subsampled = [](std::uint32_t H, std::uint32_t V) {
    return std::vector<TField>{{256, 3, {16}},  {257, 3, {16}},  {258, 3, {8, 8, 8}}, {259, 3, {1}},
                               {262, 3, {6}},   {277, 3, {3}},   {322, 3, {16}},      {323, 3, {16}},
                               {530, 3, {H, V}}};
  };
  struct {
    const char* Label;
    std::vector<TField> Entries;
    std::string Expected;
    bool Tiled = false;
  } const Cases[] = {
      {"RGB of one sample", Pixels(4, 2, 1), BadColors},
      {"16-bit RGB of one sample", Pixels(4, 2, 1, 16), BadColors},
      {"YCbCr of one sample", Pixels(4, 6, 1), BadColors},
      {"L*a*b* of one sample", Pixels(4, 8, 1), BadColors},
      {"CMYK of three samples", Pixels(4, 5, 3), BadColors},
      {"16-bit CMYK of three samples", Pixels(4, 5, 3, 16), BadColors},
      {"CMYK with its fourth sample extra", Extra(Pixels(4, 5, 4), {0}), BadColors},
      {"RGB with two of four samples extra", Extra(Pixels(4, 2, 4), {1, 2}), BadColors},
      {"RGB with more extra samples than samples", Extra(Pixels(4, 2, 3), {0, 0, 0, 0}), BadColors},
      {"samples per pixel as text", TypedSamples(2), Invalid},
      {"samples per pixel as a rational", TypedSamples(5), Invalid},
      {"subsampling 2 x 0", Subsampled(2, 0), BadSubSampling, true},
      {"subsampling 0 x 2", Subsampled(0, 2), BadSubSampling, true},
      {"subsampling 3 x 1", Subsampled(3, 1), BadSubSampling, true},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(LoadError<TTIFFGraphic>(Build({.Entries = Case.Entries,
                                             .Chunks = {Bytes(16 * 16 * 4)},
                                             .Tiled = Case.Tiled})),
              Case.Expected)
        << Case.Label;
}

// The data bound counts what the decoders make: whole tile rows, columns
// past the picture's right edge included. One column of 2^23 rows in
// 1024 x 1024 LZW tiles, each an empty strip, would decode 8 GB.
TEST(TIFF, TilesPastThePictureCountInTheDataBound) {
  const std::uint32_t Height = 1u << 23, Tile = 1024;
  const Bytes Empty = {0x80, 0x40, 0x40};  // Clear, EndOfInformation
  EXPECT_EQ(LoadError<TTIFFGraphic>(Build({.Entries = {{256, 4, {1}}, {257, 4, {Height}}, {258, 3, {8}},
                                                       {259, 3, {5}}, {262, 3, {1}}, {322, 3, {Tile}},
                                                       {323, 3, {Tile}}},
                                           .Chunks = std::vector<Bytes>(Height / Tile, Empty),
                                           .Tiled = true})),
            TooShort("TIF/TIFF", 1, Height));
}

// A Group 4 row that repeats the (white) row above takes one bit, so a
// 2^28 x 1 page fits in a few bytes: the pixel limit refuses it.
TEST(TIFF, AGroup4PageBeyondThePixelLimit) {
  const std::int64_t Saved = TBitmap::PixelLimit();
  TBitmap::SetPixelLimit(178956970);
  const std::uint32_t Width = 1u << 28;
  const std::string Message = LoadError<TTIFFGraphic>(Build(
      {.Entries = {{256, 4, {Width}}, {257, 3, {1}}, {258, 3, {1}}, {259, 3, {4}}, {262, 3, {0}}}, .Chunks = {{0x80}}}));
  TBitmap::SetPixelLimit(Saved);
  EXPECT_EQ(Message.rfind("Image trop grande", 0), 0u) << Message;
}

// A deflated strip is decoded a window at a time, rows after rows, the
// same as whole: a picture of many rows in one strip, and one in strips
// whose rows end in the middle of the inflater's blocks.
TEST(TIFF, OneDeflatedStripOfManyRows) {
  const std::uint32_t Width = 3000, Height = 100;
  Bytes Picture(std::size_t(Width) * Height);
  for (std::size_t I = 0; I < Picture.size(); ++I) Picture[I] = static_cast<std::uint8_t>(I * 7 + I / 4093);
  uLongf Size = compressBound(static_cast<uLong>(Picture.size()));
  Bytes Packed(Size);
  ASSERT_EQ(compress(Packed.data(), &Size, Picture.data(), static_cast<uLong>(Picture.size())), Z_OK);
  Packed.resize(Size);
  auto Entries = Grey8(Width, Height);
  Entries[3] = {259, 3, {8}};
  TTIFFGraphic G;
  LoadBytes(G, Build({.Entries = Entries, .Chunks = {Packed}}));
  for (std::uint32_t Y : {0u, 1u, 50u, Height - 1})
    EXPECT_EQ(RowBytes(G, static_cast<int>(Y), Width),
              Bytes(Picture.begin() + std::ptrdiff_t(Y) * Width, Picture.begin() + std::ptrdiff_t(Y + 1) * Width))
        << Y;
}

}  // namespace
