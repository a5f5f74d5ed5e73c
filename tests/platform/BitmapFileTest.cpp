/*
 * Tests how TBitmap loads and saves BMP data, from run-length codes, colour tables and header
 * variants to bit masks, refused files and round trips. TDIBBuilder holds the header fields, table
 * and pixels; its File gives them with a file header and its DIB without one. Load turns the bytes
 * into a bitmap, which Indices or RGBA then reads back, while LoadError gives the error text, or
 * "loaded" if there was none. One test raises the pixel limit, which is shared by the whole class,
 * and has to put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DIBBuilder.h"
#include "PictureFiles.h"
#include "GraphicStrings.h"
#include "platform/Graphics.h"

namespace {

std::unique_ptr<TBitmap> Load(const Bytes& Data) {
  auto B = std::make_unique<TBitmap>();
  LoadBytes(*B, Data);
  return B;
}

// Palette indices, top row first.
std::vector<std::vector<unsigned>> Indices(const TBitmap& B) {
  std::vector<std::vector<unsigned>> Rows;
  for (int Y = 0; Y < B.Height(); ++Y) {
    const std::uint8_t* R = B.ScanLine(Y);
    std::vector<unsigned> Row;
    // With 4 bits the left pixel is the high half of the byte: 0x1B gives 1, then 11. Other
    // formats are read as one byte a pixel, so only pf4bit and pf8bit give meaningful indices.
    for (int X = 0; X < B.Width(); ++X)
      Row.push_back(B.PixelFormat() == pf4bit ? (R[X / 2] >> (X % 2 ? 0 : 4)) & 15 : R[X]);
    Rows.push_back(Row);
  }
  return Rows;
}

// Entry i is grey level 10 * i.
Bytes GreyTable(int Count, int EntryBytes = 4) {
  Bytes T;
  for (int i = 0; i < Count; ++i) {
    // Levels wrap from entry 26 on (260 becomes 4), so tests look only at low entries.
    for (int k = 0; k < 3; ++k) T.push_back(static_cast<std::uint8_t>(10 * i));
    if (EntryBytes == 4) T.push_back(0);
  }
  return T;
}

TDIBBuilder RLE8(int Width, int Height, Bytes Data) {
  TDIBBuilder D;
  D.Width = Width, D.Height = Height, D.BitCount = 8, D.Compression = 1;
  D.Table = GreyTable(16);
  D.Pixels = std::move(Data);
  return D;
}

TEST(BitmapFile, RLE8EndOfLineDeltaAndAbsoluteRuns) {
  // The two 5s leave the position at column 2 of the bottom row. The delta moves it to column 3
  // one row up, where the 6 lands, and the end of line goes to column 0 of the top row.
  TDIBBuilder D = RLE8(4, 3,
                       {0x02, 0x05,                          // bottom row: 5 5
                        0x00, 0x02, 0x01, 0x01,              // one right and one row up (down in the file)
                        0x01, 0x06, 0x00, 0x00,              // 6, end of line
                        0x00, 0x03, 0x07, 0x08, 0x09, 0x00,  // three literal pixels and padding
                        0x00, 0x01, 0x01, 0x01});            // end of bitmap
  auto B = Load(D.File());
  EXPECT_EQ(B->PixelFormat(), pf8bit);
  using R = std::vector<unsigned>;
  // Pixels the delta jumped over keep colour 0.
  EXPECT_EQ(Indices(*B), (std::vector<R>{{7, 8, 9, 0}, {0, 0, 0, 6}, {5, 5, 0, 0}}));
}

TEST(BitmapFile, RLE4AlternatesNibblesAndPadsOddLiterals) {
  TDIBBuilder D = RLE8(5, 2, {0x05, 0x12, 0x00, 0x00,                     // 1 2 1 2 1
                              0x00, 0x05, 0xAB, 0xCD, 0xE0, 0x00,         // five literals: 3 bytes, padded
                              0x02, 0x77});                               // clipped: the row is full
  D.BitCount = 4, D.Compression = 2;
  auto B = Load(D.File());
  EXPECT_EQ(B->PixelFormat(), pf4bit);
  using R = std::vector<unsigned>;
  EXPECT_EQ(Indices(*B), (std::vector<R>{{10, 11, 12, 13, 14}, {1, 2, 1, 2, 1}}));
}

TEST(BitmapFile, RLERunsNeverSpillIntoTheNextRow) {
  // Four of the ten 7s are drawn and six dropped, so the end-of-line code moves up just one row.
  // Of the three 9s one fits in column 3. After the delta by 255 and 255 the position is outside,
  // and the last run draws nothing.
  TDIBBuilder D = RLE8(4, 2, {0x0A, 0x07, 0x00, 0x00,         // ten 7s in a row of four
                              0x00, 0x03, 0x01, 0x02, 0x03, 0x00,
                              0x03, 0x09,                     // only one fits
                              0x00, 0x02, 0xFF, 0xFF,         // far outside the bitmap
                              0x05, 0x05});
  auto B = Load(D.File());
  using R = std::vector<unsigned>;
  EXPECT_EQ(Indices(*B), (std::vector<R>{{1, 2, 3, 9}, {7, 7, 7, 7}}));
}

TEST(BitmapFile, RLEDataThatEndsEarlyShowsWhatItHolds) {
  // The data stops inside a literal run that promises 0xC8 = 200 pixels, after a run count without
  // its colour, and inside a delta. None of these is an error; the two literals that exist are
  // drawn and the rest stays 0.
  for (Bytes Data : {Bytes{0x00, 0xC8, 0x01, 0x02}, Bytes{0x03}, Bytes{0x00, 0x02, 0x01}}) {
    auto B = Load(RLE8(4, 2, Data).File());
    EXPECT_EQ(B->Width(), 4);
  }
  EXPECT_EQ(LoadError<TBitmap>(RLE8(4, 2, {}).File()), TooShort("BMP", 4, 2)) << "no data, no picture";
  EXPECT_EQ(Indices(*Load(RLE8(4, 1, {0x00, 0xC8, 0x01, 0x02}).File()))[0], (std::vector<unsigned>{1, 2, 0, 0}));
}

TEST(BitmapFile, ColourTableShorterThanTheDepthAllows) {
  TDIBBuilder D;
  D.Width = 3, D.Table = GreyTable(2), D.Pixels = {0, 1, 2, 0};
  auto B = Load(D.File());  // the pixel offset leaves room for two entries
  EXPECT_EQ(RGBA(*B, 1, 0), (std::vector<unsigned>{10, 10, 10, 255}));
  EXPECT_EQ(RGBA(*B, 2, 0), (std::vector<unsigned>{0, 0, 0, 255})) << "missing entries are black";

  D.ColorsUsed = 2;  // without a file header the count says it
  B = Load(D.DIB());
  EXPECT_EQ(RGBA(*B, 1, 0), (std::vector<unsigned>{10, 10, 10, 255}));
  // The indices come out right only if the pixels are looked for directly behind the two table
  // entries.
  EXPECT_EQ(Indices(*B)[0], (std::vector<unsigned>{0, 1, 2}));
}

TEST(BitmapFile, ColourTableLongerThanTheDepthAllows) {
  TDIBBuilder D;
  // A 1-bit picture uses two entries, but all 300 must be stepped over to find the pixels. Pixels
  // taken from behind the second entry would start with 20, 0x14, whose second bit is 0, and pixel
  // 1 would be black instead of grey 10.
  D.BitCount = 1, D.Width = 2, D.ColorsUsed = 300, D.Table = GreyTable(300), D.Pixels = {0x40, 0, 0, 0};
  for (const Bytes& Data : {D.File(), D.DIB()}) {
    auto B = Load(Data);
    EXPECT_EQ(RGBA(*B, 1, 0), (std::vector<unsigned>{10, 10, 10, 255}));
  }
}

TEST(BitmapFile, TopDownAndBottomUpRows) {
  TDIBBuilder D;
  // A negative height means that the top row is stored first; the bitmap still has two rows.
  D.Height = -2, D.Table = GreyTable(4), D.Pixels = {1, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(Indices(*Load(D.File())), (std::vector<std::vector<unsigned>>{{1}, {2}}));
  D.Height = 2;
  EXPECT_EQ(Indices(*Load(D.File())), (std::vector<std::vector<unsigned>>{{2}, {1}}));
}

TEST(BitmapFile, CoreAndOS2HeadersAndTwoBitPixels) {
  TDIBBuilder Core;
  Core.HeaderSize = 12, Core.BitCount = 1, Core.Width = 9, Core.Table = GreyTable(2, 3);
  // The ninth pixel is the top bit of the second byte, 0x80. The 12-byte header goes with table
  // entries of 3 bytes.
  Core.Pixels = {0x00, 0x80, 0, 0};
  auto B = Load(Core.File());
  EXPECT_EQ(RGBA(*B, 8, 0), (std::vector<unsigned>{10, 10, 10, 255}));

  TDIBBuilder OS2;
  OS2.HeaderSize = 16, OS2.Width = 2, OS2.Table = GreyTable(256), OS2.Pixels = {3, 4, 0, 0};
  EXPECT_EQ(RGBA(*Load(OS2.File()), 1, 0), (std::vector<unsigned>{40, 40, 40, 255}));
  OS2.HeaderSize = 64, OS2.Compression = 3;  // OS/2's Huffman coding
  EXPECT_EQ(LoadError<TBitmap>(OS2.File()), Format(gesUnsupportedFeature, {gesCompressionScheme, "BMP"}));

  TDIBBuilder Two;
  // 0x1B holds the pairs 00 01 10 11 and 0x40 starts with 01; the bitmap widens them to 4 bits.
  Two.BitCount = 2, Two.Width = 5, Two.Table = GreyTable(4), Two.Pixels = {0x1B, 0x40, 0, 0};
  B = Load(Two.File());
  EXPECT_EQ(B->PixelFormat(), pf4bit);
  EXPECT_EQ(Indices(*B)[0], (std::vector<unsigned>{0, 1, 2, 3, 1}));
}

struct BitFieldsCase {
  const char* Label;
  std::uint32_t HeaderSize;
  std::uint16_t BitCount;
  std::uint32_t Compression;
  std::vector<std::uint32_t> Masks;
  Bytes Pixel;
  TPixelFormat Expected;
  TAlphaFormat ExpectedAlpha;
  std::vector<unsigned> ExpectedRGBA;
};

TEST(BitmapFile, BitFieldsKeepTheFilesLayoutWhereTheBitmapHasIt) {
  // Masks are listed red, green, blue, alpha, and pixel bytes are little-endian. In "2-3-1" the
  // word 0x0027 has red 2 of 3, green 3 of 7 and blue 1 of 1, scaled to 170, 109 and 255. In
  // "10-10-10" green is 512 of 1023, which rounds to 128.
  const BitFieldsCase Cases[] = {
      {"5-6-5", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8}, pf16bit, afIgnored, {255, 0, 0, 255}},
      {"5-5-5", 40, 16, 3, {0x7C00, 0x03E0, 0x001F}, {0x1F, 0x00}, pf15bit, afIgnored, {0, 0, 255, 255}},
      {"16-bit plain", 40, 16, 0, {}, {0xE0, 0x03}, pf15bit, afIgnored, {0, 255, 0, 255}},
      {"4-4-4-4", 40, 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x00, 0x8F}, pf32bit, afDefined, {255, 0, 0, 136}},
      {"2-3-1", 56, 16, 3, {0x30, 0x0E, 0x01, 0}, {0x27, 0x00}, pf24bit, afIgnored, {170, 109, 255, 255}},
      {"32-bit plain ignores alpha", 40, 32, 0, {}, {10, 20, 30, 40}, pf32bit, afIgnored, {30, 20, 10, 255}},
      {"8-8-8-8 in V5", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {10, 20, 30, 40}, pf32bit, afDefined,
       {30, 20, 10, 40}},
      {"10-10-10", 40, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}, {0x00, 0x00, 0xF8, 0x3F}, pf24bit, afIgnored,
       {255, 128, 0, 255}},
      {"x-b-g-r in 52 bytes", 52, 32, 3, {0xFF, 0xFF00, 0xFF0000}, {10, 20, 30, 40}, pf24bit, afIgnored,
       {10, 20, 30, 255}},
  };
  for (const auto& C : Cases) {
    TDIBBuilder D;
    D.HeaderSize = C.HeaderSize, D.BitCount = C.BitCount, D.Compression = C.Compression, D.Masks = C.Masks;
    D.Pixels = C.Pixel;
    D.Pixels.resize(4, 0);
    auto B = Load(D.File());
    EXPECT_EQ(B->PixelFormat(), C.Expected) << C.Label;
    EXPECT_EQ(B->AlphaFormat(), C.ExpectedAlpha) << C.Label;
    EXPECT_EQ(RGBA(*B, 0, 0), C.ExpectedRGBA) << C.Label;
  }
}

TEST(BitmapFile, MalformedHeadersAreRefusedWithTheLibrarysMessage) {
  auto Case = [](auto Change) {
    TDIBBuilder D;
    D.Width = 2, D.Height = 2, D.Table = GreyTable(256), D.Pixels = Bytes(8, 1);
    // The change is applied to a valid 2 x 2 picture, so the message comes from what it alters.
    Change(D);
    return LoadError<TBitmap>(D.File());
  };
  const std::string Invalid = Format(gesInvalidImage, {"BMP"});
  const std::string ColorFormat = Format(gesInvalidColorFormat, {"BMP"});
  const std::string Truncated = Format(gesStreamReadError, {"BMP"});
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.Width = 0; }), Invalid);
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.Height = 0; }), Invalid);
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.HeaderSize = 100; }), Invalid);
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.BitCount = 3; }), ColorFormat);
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.Compression = 1, D.BitCount = 4; }), Invalid);
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.Compression = 4; }), Format(gesUnsupportedFeature, {gesCompressionScheme, "BMP"}));
  // 0x0F0F has a gap between its bits. The masks refused below are all 0, or reach beyond the 16
  // bits of a pixel.
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.BitCount = 16, D.Compression = 3, D.Masks = {0x0F0F, 0xF0, 0}; }),
            ColorFormat);
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.BitCount = 32, D.Compression = 3, D.Masks = {0, 0, 0}; }), ColorFormat);
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.BitCount = 16, D.Compression = 3, D.Masks = {0x1F0000, 0x7E0, 0x1F}; }),
            ColorFormat);
  // Rows are padded to 4 bytes, so the second starts at byte 4 and needs bytes 4 and 5: five bytes
  // are too few, six are enough.
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.Pixels.resize(5); }), Truncated);
  EXPECT_EQ(Case([](TDIBBuilder& D) { D.Pixels.resize(6); }), "loaded") << "the last row may lack its padding";
  EXPECT_EQ(LoadError<TBitmap>(Bytes{'B', 'M', 0, 0, 0}), Truncated);
  EXPECT_EQ(LoadError<TBitmap>(Bytes{'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Invalid);
}

TEST(BitmapFile, OversizeDimensionsAreRefusedBeforeAllocating) {
  std::int64_t Saved = TBitmap::PixelLimit();
  // 0x7FFFFFFF squared is just below 2^62, so the limit lets it pass. At 3 bytes a pixel the size
  // no longer fits a signed 64-bit integer, and the load must still end in the read error.
  TBitmap::SetPixelLimit(std::int64_t(1) << 62);  // only the file's length stands in the way
  TDIBBuilder D;
  D.BitCount = 24, D.Width = 0x7FFFFFFF, D.Height = 0x7FFFFFFF, D.Pixels = Bytes(16, 0);
  EXPECT_EQ(LoadError<TBitmap>(D.File()), Format(gesStreamReadError, {"BMP"}));
  D.Width = 40000, D.Height = -40000;
  EXPECT_EQ(LoadError<TBitmap>(D.File()), Format(gesStreamReadError, {"BMP"}));
  TBitmap::SetPixelLimit(Saved);

  // Run-length codes reach at most 255 x 255 pixels per 4 bytes (a delta):
  // a few codes cannot claim a huge picture, whatever the pixel limit.
  TBitmap::SetPixelLimit(std::int64_t(1) << 62);
  // Two bytes of codes stand against 900000000 pixels, while 4 bytes reach at most 255 x 255 =
  // 65025.
  EXPECT_EQ(LoadError<TBitmap>(RLE8(30000, 30000, {0x00, 0x01}).File()), TooShort("BMP", 30000, 30000));
  EXPECT_EQ(LoadError<TBitmap>(RLE8(1, 1 << 28, {0x00, 0x01}).File()), TooShort("BMP", 1, 1 << 28));
  TBitmap::SetPixelLimit(Saved);
}

TEST(BitmapFile, AFailedLoadLeavesTheBitmapEmpty) {
  TDIBBuilder D;
  D.Width = 2, D.Table = GreyTable(256), D.Pixels = Bytes(4, 1);
  TBitmap B;
  TMemoryStream Good(D.File());
  B.LoadFromStream(Good);
  ASSERT_EQ(B.Width(), 2);
  D.Pixels.clear();
  TMemoryStream Bad(D.File());
  EXPECT_THROW(B.LoadFromStream(Bad), EInvalidGraphic);
  // The picture from the first load must be gone too, not just the failed one.
  EXPECT_TRUE(B.Empty());
}

TEST(BitmapFile, SavedBitmapsLoadBackUnchanged) {
  struct Case {
    TPixelFormat Format;
    TAlphaFormat Alpha;
  };
  for (Case C : {Case{pf1bit, afIgnored}, Case{pf4bit, afIgnored}, Case{pf8bit, afIgnored}, Case{pf15bit, afIgnored},
                 Case{pf16bit, afIgnored}, Case{pf24bit, afIgnored}, Case{pf32bit, afIgnored},
                 Case{pf32bit, afDefined}}) {
    TBitmap Original;
    Original.SetPixelFormat(C.Format);
    Original.SetSize(7, 3);
    Original.SetAlphaFormat(C.Alpha);
    if (C.Format <= pf8bit) {
      TLogPalette Log;
      Log.palVersion = PaletteVersion;
      Log.palNumEntries = 256;
      for (int i = 0; i < 256; ++i) Log.palPalEntry[i] = {std::uint8_t(i), std::uint8_t(255 - i), 7, 0};
      Original.SetPalette(CreatePalette(Log));
    }
    // Bytes of a row that hold pixels, rounded up: 7 pixels take 1 byte at 1 bit, 4 at 4 bits and
    // 21 at 24 bits. Padding beyond them is neither filled nor compared.
    std::size_t Used = (std::size_t(7) * Original.BitsPerPixel() + 7) / 8;
    for (int Y = 0; Y < 3; ++Y)
      for (std::size_t X = 0; X < Used; ++X) Original.ScanLine(Y)[X] = static_cast<std::uint8_t>(31 * X + 7 * Y + 1);

    TMemoryStream Stream;
    Original.SaveToStream(Stream);
    // Saving leaves the position behind the data, so the stream is rewound before loading.
    Stream.SetPosition(0);
    TBitmap Copy;
    Copy.LoadFromStream(Stream);
    EXPECT_EQ(Copy.PixelFormat(), C.Format);
    EXPECT_EQ(Copy.AlphaFormat(), C.Alpha) << "format " << C.Format;
    EXPECT_EQ(Copy.ColorTable(), Original.ColorTable());
    for (int Y = 0; Y < 3; ++Y)
      EXPECT_TRUE(std::equal(Original.ScanLine(Y), Original.ScanLine(Y) + Used, Copy.ScanLine(Y)))
          << "format " << C.Format << " row " << Y;
  }
}

}  // namespace
