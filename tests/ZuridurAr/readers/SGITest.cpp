/*
 * Tests TSGIGraphic on small files built in memory, from the header probe through to the decoded
 * pixels. Header writes the 512 header bytes from a THead, and Verbatim or RunLength puts sample
 * data behind them. The resulting bytes go to the probe, to the property reader or to a full load,
 * after which RowBytes gives the rows to compare. Files store the bottom row first and one plane
 * per channel, while the expected rows count from the top and hold blue, green, red and then
 * alpha.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/SGI.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace {

// The defaults describe a verbatim picture of one pixel with three 8-bit channels, so a test names
// just the fields it changes. Designated initializers must follow the declaration order, so
// reordering these members breaks the tests.
struct THead {
  std::uint16_t Magic = 474;
  std::uint8_t Storage = 0, BytesPerSample = 1;
  std::uint16_t Dimension = 3, Width = 1, Height = 1, Channels = 3;
};

Bytes Header(const THead& H) {
  // Two-byte fields go high byte first: 474 is 0x01DA and becomes 01 DA.
  Bytes B = {static_cast<std::uint8_t>(H.Magic >> 8), static_cast<std::uint8_t>(H.Magic), H.Storage,
             H.BytesPerSample};
  for (std::uint16_t V : {H.Dimension, H.Width, H.Height, H.Channels}) PutUInt16BE(B, V);
  // Fills the rest of the header with zeros, so sample data or row tables start at byte 512.
  B.resize(512);
  return B;
}

// A verbatim file: the header, then the planes as given.
Bytes Verbatim(const THead& H, const Bytes& Planes) {
  Bytes B = Header(H);
  B.insert(B.end(), Planes.begin(), Planes.end());
  return B;
}

// A run-length file whose tables point at Rows (channel 0's rows from the
// bottom up, then channel 1's...), stored one after another behind them.
Bytes RunLength(THead H, const std::vector<Bytes>& Rows) {
  H.Storage = 1;
  Bytes B = Header(H);
  // Each row takes 8 table bytes, 4 for its offset and 4 for its length. Six rows put the first
  // row's data at 512 + 48 = 560.
  std::uint32_t Offset = static_cast<std::uint32_t>(512 + 8 * Rows.size());
  for (const Bytes& Row : Rows) {
    PutUInt32BE(B, Offset);
    Offset += static_cast<std::uint32_t>(Row.size());
  }
  // The lengths form a second table behind the complete offset table; they are not interleaved
  // with the offsets.
  for (const Bytes& Row : Rows) PutUInt32BE(B, static_cast<std::uint32_t>(Row.size()));
  for (const Bytes& Row : Rows) B.insert(B.end(), Row.begin(), Row.end());
  return B;
}

const std::string CompressedTooShort =
    "Ne peux pas charger l'image. Les données compressées du fichier sgi, bw or rgb(a) s'arrêtent avant la fin de "
    "l'image.";

TEST(SGI, CanLoadChecksMagicSampleSizeAndDimension) {
  struct {
    THead Head;
    bool Expected;
  } const Cases[] = {
      {{}, true},
      {{.BytesPerSample = 2, .Dimension = 1}, true},
      {{.Magic = 475}, false},
      {{.BytesPerSample = 3}, false},
      {{.Dimension = 0}, false},
      {{.Dimension = 4}, false},
  };
  for (const auto& Case : Cases) {
    // Three data bytes are passed even for the 16-bit case, which would need six, so the probe is
    // expected to accept a file without measuring its planes.
    EXPECT_EQ(Recognises<TSGIGraphic>(Verbatim(Case.Head, {1, 2, 3})), Case.Expected);
  }
  TMemoryStream HeaderOnly(Header({}));  // nothing behind the header
  EXPECT_FALSE(TSGIGraphic::CanLoad(HeaderOnly));
}

TEST(SGI, PropertiesOfTheHeader) {
  TSGIGraphic G;
  TMemoryStream S(Header({.Storage = 1, .BytesPerSample = 2, .Width = 300, .Height = 200, .Channels = 4}));
  ASSERT_TRUE(G.ReadImageProperties(S, 0));
  const TImageProperties& P = G.ImageProperties();
  EXPECT_EQ(P.ImageWidth, 300u);
  EXPECT_EQ(P.ImageHeight, 200u);
  EXPECT_EQ(P.SampleBits, 16);
  EXPECT_EQ(P.SampleCount, 4);
  EXPECT_EQ(P.PixelBits, 64);
  EXPECT_EQ(P.ColorModel, csRGBA);
  EXPECT_EQ(P.CompressionKind, ctRLE);
  EXPECT_TRUE(P.ImageOptions.Contains(ioBigEndian));
  // Any storage but 1 is verbatim; one channel is shown through a palette.
  TMemoryStream Other(Header({.Storage = 2, .Channels = 1}));
  // Reads into the same object again, so the run-length and RGBA results of the first header must
  // be replaced.
  ASSERT_TRUE(G.ReadImageProperties(Other, 0));
  EXPECT_EQ(G.ImageProperties().CompressionKind, ctNone);
  EXPECT_EQ(G.ImageProperties().ColorModel, csIndexed);
  TMemoryStream Foreign(Header({.Magic = 0x1DA0}));
  EXPECT_FALSE(G.ReadImageProperties(Foreign, 0));
}

TEST(SGI, RowsAreStoredFromTheBottomUp) {
  // Two rows of one pixel: red planes 10 (bottom), 11; green 20, 21; blue 30, 31.
  TSGIGraphic G;
  ASSERT_EQ(LoadMessage(G, Verbatim({.Height = 2}, {10, 11, 20, 21, 30, 31})), "");
  EXPECT_EQ(G.PixelFormat(), pf24bit);
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{31, 21, 11}));
  EXPECT_EQ(RowBytes(G, 1, 3), (Bytes{30, 20, 10}));
  // The same from run-length rows, embedded behind other bytes: offsets
  // count from the header.
  Bytes Embedded = RunLength({.Height = 2}, {{0x81, 10, 0}, {0x81, 11, 0}, {1, 20, 0}, {1, 21, 0}, {1, 30, 0}, {1, 31, 0}});
  // With 100 bytes in front, the first row's offset of 560 refers to stream position 660. In the
  // rows above, 0x81 copies one sample, 1 repeats the next sample once and 0 ends the row.
  Embedded.insert(Embedded.begin(), 100, 0xEE);
  TMemoryStream S(Embedded);
  S.SetPosition(100);
  G.LoadFromStream(S);
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{31, 21, 11}));
  EXPECT_EQ(RowBytes(G, 1, 3), (Bytes{30, 20, 10}));
}

TEST(SGI, OneChannelIsGreyThroughAPalette) {
  TSGIGraphic G;
  ASSERT_EQ(LoadMessage(G, Verbatim({.Dimension = 2, .Width = 3, .Channels = 1}, {0, 128, 255})), "");
  EXPECT_EQ(G.PixelFormat(), pf8bit);
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{0, 128, 255}));
  EXPECT_EQ(G.ColorTable()[0], (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(G.ColorTable()[255], (TPaletteEntry{255, 255, 255, 0}));
  // 16 bits: reduced to the 8-bit row, x * 255 div 65535, never past it.
  ASSERT_EQ(LoadMessage(G, Verbatim({.BytesPerSample = 2, .Width = 3, .Channels = 1},
                                    {0x00, 0xFF, 0x80, 0x00, 0xFF, 0xFF})),
            "");
  EXPECT_EQ(G.PixelFormat(), pf8bit);
  EXPECT_EQ(G.Width(), 3);
  // 0x00FF gives 255 * 255 div 65535 = 0, and 0x8000 gives 127 because the division truncates.
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{0, 127, 255}));
  ASSERT_EQ(LoadMessage(G, RunLength({.BytesPerSample = 2, .Width = 3, .Channels = 1},
                                     {{0, 0x03, 0x12, 0x34, 0, 0}})),
            "");
  // In 16-bit files the counts are two bytes wide as well: 0x0003 repeats 0x1234 three times and
  // 0x0000 ends the row. 4660 * 255 div 65535 is 18, or 0x12.
  EXPECT_EQ(RowBytes(G, 0, 3), Bytes(3, 0x12));
}

TEST(SGI, SixteenBitsWithAlpha) {
  // One pixel: big-endian red 0x1234, green 0xFF00, blue 0x00FF, alpha 0x8000.
  TSGIGraphic G;
  ASSERT_EQ(LoadMessage(G, Verbatim({.BytesPerSample = 2, .Channels = 4}, {0x12, 0x34, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x00})),
            "");
  EXPECT_EQ(G.PixelFormat(), pf32bit);
  EXPECT_EQ(G.AlphaFormat(), afDefined);
  // Blue 0x00FF truncates to 0, green 0xFF00 to 254, red 0x1234 to 18 and alpha 0x8000 to 127.
  EXPECT_EQ(RowBytes(G, 0, 4), (Bytes{0, 254, 18, 127}));
  // The same reader keeps the alpha of its next picture of the same layout.
  ASSERT_EQ(LoadMessage(G, Verbatim({.BytesPerSample = 2, .Channels = 4}, {1, 0, 2, 0, 3, 0, 0xFF, 0xFF})), "");
  EXPECT_EQ(RowBytes(G, 0, 4), (Bytes{2, 1, 0, 255}));
}

TEST(SGI, RunLengthRowsAreCutAtTheirRowAndTheirData) {
  // Width 3. Row 0: a run of 127 cut to 3. Row 1: copies 2 then ends, the
  // third pixel stays zero (not the row before). Row 2: a copy of 5 samples
  // whose data end after one.
  const THead H = {.Dimension = 2, .Width = 3, .Height = 3, .Channels = 1};
  TSGIGraphic G;
  ASSERT_EQ(LoadMessage(G, RunLength(H, {{0x7F, 9}, {0x82, 4, 5, 0}, {0x85, 6}})), "");
  // Stored row 0 is the bottom one, so it appears as row 2. Its data have no end marker; decoding
  // has to stop once three pixels are filled.
  EXPECT_EQ(RowBytes(G, 2, 3), (Bytes{9, 9, 9}));
  EXPECT_EQ(RowBytes(G, 1, 3), (Bytes{4, 5, 0}));
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{6, 0, 0}));
}

TEST(SGI, RowsMayShareTheirData) {
  // Built by hand because RunLength gives each row its own data.
  THead H = {.Storage = 1, .Dimension = 2, .Width = 2, .Height = 2, .Channels = 1};
  Bytes B = Header(H);
  // Two offsets, then two lengths. Both rows point at 528 = 512 + 2 * 8, where three bytes code a
  // run of two sevens.
  for (std::uint32_t V : {528u, 528u, 3u, 3u}) PutUInt32BE(B, V);
  B.insert(B.end(), {2, 7, 0});
  TSGIGraphic G;
  ASSERT_EQ(LoadMessage(G, B), "");
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{7, 7}));
  EXPECT_EQ(RowBytes(G, 1, 2), (Bytes{7, 7}));
}

TEST(SGI, BadFilesEndInTheirErrors) {
  const THead Grey = {.Dimension = 2, .Width = 2, .Height = 1, .Channels = 1};
  Bytes OffsetOutside = RunLength(Grey, {{2, 7, 0}});
  // Changes the low byte of the offset from 520 (0x0208) to 0x02FF = 767, past the end of the
  // 523-byte file.
  OffsetOutside[515] = 0xFF;  // the row's offset
  Bytes LengthOutside = RunLength(Grey, {{2, 7, 0}});
  // The row starts at 520, so a length of 4 would end at 524.
  LengthOutside[519] = 4;  // one byte more than the file holds
  Bytes TablesCut = RunLength({.Width = 2, .Height = 40}, {});
  // Three channels of 40 rows need 960 table bytes, but only 88 follow the header.
  TablesCut.resize(600);
  struct {
    const char* Name;
    Bytes File;
    std::string Message;
  } const Cases[] = {
      {"wrong magic", Verbatim({.Magic = 1}, {1, 2, 3}),
       "Ne peux pas charger l'image. Format de fichier sgi, bw or rgb(a) invalide ou inattendue."},
      {"two channels", Verbatim({.Channels = 2}, {1, 2}), gesInvalidPixelDepth},
      {"five channels", Verbatim({.Channels = 5}, {1, 2, 3, 4, 5}), gesInvalidPixelDepth},
      {"no channel", Verbatim({.Channels = 0}, {1}), gesInvalidPixelDepth},
      {"three bytes a sample", Verbatim({.BytesPerSample = 3}, Bytes(9, 1)), gesInvalidSampleDepth},
      {"verbatim planes cut", Verbatim({.Width = 2, .Height = 2}, Bytes(11, 1)), TooShort("sgi, bw or rgb(a)", 2, 2)},
      {"tables cut", TablesCut, CompressedTooShort},
      {"offset outside the file", OffsetOutside, CompressedTooShort},
      {"length outside the file", LengthOutside, CompressedTooShort},
      {"more rows than the data could fill",
       RunLength({.Dimension = 2, .Width = 60000, .Height = 2, .Channels = 1}, {{0x7F, 1, 0}, {0x7F, 1, 0}}),
       TooShort("sgi, bw or rgb(a)", 60000, 2)},
  };
  // A new reader for each case keeps one failed load from influencing the next. In the last case
  // the tables are valid, but six data bytes cannot fill 120000 pixels, which gives the message
  // naming the picture size.
  for (const auto& Case : Cases) {
    TSGIGraphic G;
    EXPECT_EQ(LoadMessage(G, Case.File), Case.Message) << Case.Name;
  }
  TSGIGraphic G;
  Bytes Short = Header({});
  Short.resize(300);
  TMemoryStream S(Short);
  // A file that ends inside the header raises the stream's read error, so the exception type is
  // checked here and not a message.
  EXPECT_THROW(G.LoadFromStream(S), EReadError);
}

TEST(SGI, EmptyPictureLoads) {
  TSGIGraphic G;
  // With no rows the file is just its header. CanLoad refuses such a file, yet loading it directly
  // must succeed, with and without row tables.
  EXPECT_EQ(LoadMessage(G, Verbatim({.Height = 0}, {})), "");
  EXPECT_EQ(LoadMessage(G, RunLength({.Width = 5, .Height = 0}, {})), "");
  EXPECT_EQ(G.Height(), 0);
}

}  // namespace
