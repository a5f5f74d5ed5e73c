#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/PCX.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace {

struct THeaderFields {
  std::uint8_t Manufacturer = 10, Version = 5, Encoding = 1, Bits = 8;
  std::uint16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  std::array<std::uint8_t, 48> Palette{};
  std::uint8_t Planes = 1;
  std::uint16_t BytesPerLine = 1, PaletteInfo = 1;
};

// A header followed by the pixel data as stored and anything after it.
Bytes PCXFile(const THeaderFields& H, const Bytes& Data, const Bytes& Trailing = {}) {
  Bytes File = {H.Manufacturer, H.Version, H.Encoding, H.Bits};
  for (std::uint16_t V : {H.XMin, H.YMin, H.XMax, H.YMax, std::uint16_t(300), std::uint16_t(150)}) PutUInt16LE(File, V);
  File.insert(File.end(), H.Palette.begin(), H.Palette.end());
  File.push_back(0);
  File.push_back(H.Planes);
  PutUInt16LE(File, H.BytesPerLine);
  PutUInt16LE(File, H.PaletteInfo);
  File.resize(128);
  File.insert(File.end(), Data.begin(), Data.end());
  File.insert(File.end(), Trailing.begin(), Trailing.end());
  return File;
}

// The marker and 256 entries, entry i being (i, 255 - i, 7).
Bytes TrailingPalette() {
  Bytes P = {12};
  for (int I = 0; I < 256; ++I) P.insert(P.end(), {std::uint8_t(I), std::uint8_t(255 - I), 7});
  return P;
}

const std::string InvalidImage = "Ne peux pas charger l'image. Format de fichier PCX or SCR invalide ou inattendue.";
const std::string InvalidColorFormat = "Format de couleur invalide dans le fichier PCX.";

TEST(PCX, CanLoadTestsThreeBytesOfMoreThanAHeader) {
  const THeaderFields Good;
  struct {
    Bytes File;
    bool Expected;
  } const Cases[] = {
      {PCXFile(Good, {0}), true},
      {PCXFile(Good, {}), false},  // 128 bytes: no room for data
      {PCXFile({.Manufacturer = 205}, {0}), true},
      {PCXFile({.Manufacturer = 11}, {0}), false},
      {PCXFile({.Version = 0}, {0}), true},
      {PCXFile({.Version = 3}, {0}), true},
      {PCXFile({.Version = 4}, {0}), false},
      {PCXFile({.Encoding = 0}, {0}), true},
      {PCXFile({.Encoding = 2}, {0}), false},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Recognises<TPCXGraphic>(Case.File), Case.Expected);
  }
  Bytes Shifted = PCXFile(Good, {0});
  Shifted.insert(Shifted.begin(), 0xEE);
  TMemoryStream S(Shifted);
  S.SetPosition(1);
  EXPECT_TRUE(TPCXGraphic::CanLoad(S));
  EXPECT_EQ(S.Position(), 1);
}

TEST(PCX, PropertiesOfTheHeader) {
  TPCXGraphic G;
  TMemoryStream S(PCXFile({.Encoding = 0, .XMin = 3, .YMin = 10, .XMax = 12, .YMax = 10, .Planes = 3}, {}));
  ASSERT_TRUE(G.ReadImageProperties(S, 0));
  const TImageProperties& P = G.ImageProperties();
  EXPECT_EQ(P.ImageWidth, 10u);
  EXPECT_EQ(P.ImageHeight, 1u);
  EXPECT_EQ(P.SampleCount, 3);
  EXPECT_EQ(P.SampleBits, 8);
  EXPECT_EQ(P.PixelBits, 24);
  EXPECT_EQ(P.ColorModel, csRGB);
  EXPECT_EQ(P.CompressionKind, ctNone);
  EXPECT_EQ(P.ResolutionX, 300.0f);
  EXPECT_EQ(P.ResolutionY, 150.0f);
  EXPECT_EQ(S.Position(), 128);

  TMemoryStream Alpha(PCXFile({.Planes = 4}, {}));
  ASSERT_TRUE(G.ReadImageProperties(Alpha, 0));
  EXPECT_EQ(G.ImageProperties().ColorModel, csRGBA);
  EXPECT_TRUE(G.ImageProperties().AlphaPresent);
  EXPECT_EQ(G.ImageProperties().CompressionKind, ctRLE);

  // A negative extent is no picture at all.
  TMemoryStream Backwards(PCXFile({.XMin = 5, .XMax = 4}, {}));
  EXPECT_FALSE(G.ReadImageProperties(Backwards, 0));
  TMemoryStream Upwards(PCXFile({.YMin = 1}, {}));
  EXPECT_FALSE(G.ReadImageProperties(Upwards, 0));
  TMemoryStream Foreign(PCXFile({.Manufacturer = 11}, {}));
  EXPECT_FALSE(G.ReadImageProperties(Foreign, 0));
}

TEST(PCX, TwoBitPicturesBecomeFourBitBitmaps) {
  // Indices 0, 1, 2, 3 become 0, 5, 10, 15, each with its header colour.
  const std::array<std::uint8_t, 48> Palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TPCXGraphic G;
  ASSERT_EQ(LoadMessage(G, PCXFile({.Bits = 2, .XMax = 3, .Palette = Palette}, {0x1B})), "");
  EXPECT_EQ(G.PixelFormat(), pf4bit);
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{0x05, 0xAF}));
  const auto Table = G.ColorTable();
  EXPECT_EQ(Table[0], (TPaletteEntry{1, 2, 3, 0}));
  EXPECT_EQ(Table[5], (TPaletteEntry{4, 5, 6, 0}));
  EXPECT_EQ(Table[10], (TPaletteEntry{7, 8, 9, 0}));
  EXPECT_EQ(Table[15], (TPaletteEntry{10, 11, 12, 0}));
  // Palette info 2: a grey ramp at the same places.
  ASSERT_EQ(LoadMessage(G, PCXFile({.Bits = 2, .XMax = 3, .Palette = Palette, .PaletteInfo = 2}, {0x1B})), "");
  EXPECT_EQ(G.ColorTable()[5], (TPaletteEntry{85, 85, 85, 0}));
}

TEST(PCX, VersionThreeTakesTheSystemPalette) {
  std::array<std::uint8_t, 48> Palette;
  Palette.fill(0x33);
  TPCXGraphic G;
  ASSERT_EQ(LoadMessage(G, PCXFile({.Version = 3, .Bits = 4, .Palette = Palette}, {0x10})), "");
  EXPECT_EQ(G.Palette(), SystemPalette16());
  ASSERT_EQ(LoadMessage(G, PCXFile({.Version = 3, .Bits = 1, .Palette = Palette, .Planes = 4}, {1, 1, 1, 1})), "");
  EXPECT_EQ(G.Palette(), SystemPalette16());
  // One bit stays black and white.
  ASSERT_EQ(LoadMessage(G, PCXFile({.Version = 3, .Bits = 1, .Palette = Palette}, {0x80})), "");
  EXPECT_EQ(G.ColorTable(), (std::vector<TPaletteEntry>{{0, 0, 0, 0}, {255, 255, 255, 0}}));
}

TEST(PCX, EightBitPalettes) {
  const Bytes Data = {0xC2, 0x40};  // two pixels of index 64
  Bytes NoMarker = TrailingPalette();
  NoMarker[0] = 0;
  TPCXGraphic G;
  // The trailing palette wins whatever palette info says.
  ASSERT_EQ(LoadMessage(G, PCXFile({.XMax = 1, .BytesPerLine = 2, .PaletteInfo = 2}, Data, TrailingPalette())), "");
  EXPECT_EQ(G.PixelFormat(), pf8bit);
  EXPECT_EQ(G.ColorTable()[64], (TPaletteEntry{64, 191, 7, 0}));
  ASSERT_EQ(LoadMessage(G, PCXFile({.XMax = 1, .BytesPerLine = 2, .PaletteInfo = 2}, Data, NoMarker)), "");
  EXPECT_EQ(G.ColorTable()[64], (TPaletteEntry{64, 64, 64, 0}));
  ASSERT_EQ(LoadMessage(G, PCXFile({.XMax = 1, .BytesPerLine = 2}, Data, NoMarker)), "");
  EXPECT_EQ(G.Palette(), nullptr);
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{64, 64}));
}

TEST(PCX, PlainEightBitDataEndBeforeThePalette) {
  // Two rows promised, one stored: the palette behind it is not pixels.
  TPCXGraphic G;
  const THeaderFields Header = {.Encoding = 0, .XMax = 2, .YMax = 1, .BytesPerLine = 3};
  EXPECT_EQ(LoadMessage(G, PCXFile(Header, {7, 8, 9}, TrailingPalette())), TooShort("PCX or SCR", 3, 2));
  ASSERT_EQ(LoadMessage(G, PCXFile(Header, {7, 8, 9, 1, 2, 3}, TrailingPalette())), "");
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{7, 8, 9}));
  EXPECT_EQ(G.ColorTable()[9], (TPaletteEntry{9, 246, 7, 0}));
}

TEST(PCX, FourPlanesOfOddWidth) {
  // Three pixels: indices 1, 2, 12; the planes' padding bits are set, so
  // the last low nibble is 15.
  const Bytes Planes = {0x9F, 0x5F, 0x3F, 0x3F};
  TPCXGraphic G;
  ASSERT_EQ(LoadMessage(G, PCXFile({.Encoding = 0, .Bits = 1, .XMax = 2, .Planes = 4}, Planes)), "");
  EXPECT_EQ(G.PixelFormat(), pf4bit);
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{0x12, 0xCF}));
}

TEST(PCX, ThreePlanesOfOneBitTakeTheFirstEightHeaderColours) {
  // Plane k gives bit k: the eight pixels are indices 7, 6, ..., 0.
  std::array<std::uint8_t, 48> Palette{};
  for (std::size_t I = 0; I < Palette.size(); ++I) Palette[I] = static_cast<std::uint8_t>(10 * I + 1);
  TPCXGraphic G;
  const THeaderFields Header = {.Encoding = 0, .Bits = 1, .XMax = 7, .Palette = Palette, .Planes = 3};
  ASSERT_EQ(LoadMessage(G, PCXFile(Header, {0xAA, 0xCC, 0xF0})), "");
  EXPECT_EQ(G.PixelFormat(), pf4bit);
  EXPECT_EQ(RowBytes(G, 0, 4), (Bytes{0x76, 0x54, 0x32, 0x10}));
  EXPECT_EQ(RGBA(G, 0, 0), (std::vector<unsigned>{211, 221, 231, 255})) << "header entry 7";
  EXPECT_EQ(RGBA(G, 7, 0), (std::vector<unsigned>{1, 11, 21, 255})) << "header entry 0";
}

TEST(PCX, ColourPlanes) {
  TPCXGraphic G;
  // Runs cross from one plane to the next: red 1 1, green 1 2, blue 3 3.
  ASSERT_EQ(LoadMessage(G, PCXFile({.XMax = 1, .Planes = 3, .BytesPerLine = 2}, {0xC3, 1, 2, 0xC2, 3})), "");
  EXPECT_EQ(G.PixelFormat(), pf24bit);
  EXPECT_EQ(RowBytes(G, 0, 6), (Bytes{3, 1, 1, 3, 2, 1}));
  ASSERT_EQ(LoadMessage(G, PCXFile({.Encoding = 0, .Planes = 4}, {10, 20, 30, 40})), "");
  EXPECT_EQ(G.PixelFormat(), pf32bit);
  EXPECT_EQ(G.AlphaFormat(), afDefined);
  EXPECT_EQ(RowBytes(G, 0, 4), (Bytes{30, 20, 10, 40}));
}

TEST(PCX, BadFilesEndInTheirErrors) {
  const std::string BadDepth = gesInvalidSampleDepth, BadPixel = gesInvalidPixelDepth;
  const Bytes Data(64, 0);
  struct {
    THeaderFields Header;
    std::string Message;
  } const Cases[] = {
      {{.Manufacturer = 0}, InvalidImage},
      {{.XMin = 2, .XMax = 1}, InvalidImage},
      {{.XMax = 1}, InvalidImage},  // one byte a line for two pixels
      {{.BytesPerLine = 40}, InvalidImage},  // 39 bytes of padding for one pixel
      {{.Bits = 1, .XMax = 8, .Planes = 4}, InvalidImage},
      {{.Bits = 0}, BadDepth},
      {{.Bits = 1, .Planes = 2}, BadPixel},
      {{.Bits = 2, .Planes = 3}, InvalidColorFormat},
      {{.Bits = 16, .BytesPerLine = 2}, InvalidColorFormat},
      {{.Bits = 4, .Planes = 3}, InvalidColorFormat},
      {{.Bits = 4, .YMax = 4000}, TooShort("PCX or SCR", 1, 4001)},  // 4001 bytes cannot come from 64
      {{.YMax = 1}, TooShort("PCX or SCR", 1, 2)},  // 64 bytes hold no 8-bit data and palette
      {{.XMax = 65534, .YMax = 65535, .BytesPerLine = 65535}, TooShort("PCX or SCR", 65535, 65536)},
  };
  for (const auto& Case : Cases) {
    TPCXGraphic G;
    EXPECT_EQ(LoadMessage(G, PCXFile(Case.Header, Data)), Case.Message);
  }
  TPCXGraphic G;
  Bytes Header = PCXFile({}, {});
  Header.resize(100);
  TMemoryStream Short(Header);
  EXPECT_THROW(G.LoadFromStream(Short), EReadError);
}

TEST(PCX, MissingDataLeaveZeroRows) {
  // Sixteen rows of two bytes promised, the data stop in the fourth row.
  const struct {
    const char* Name;
    THeaderFields Header;
    Bytes Data, Trailing;
    std::uint8_t Value;  // every byte of the first three rows, the fourth's first
  } Cases[] = {
      {"4 bits", {.Bits = 4, .XMax = 3, .YMax = 15, .BytesPerLine = 2}, {0xC7, 0x11}, {}, 0x11},
      // Decoded straight into the bitmap's rows.
      {"8 bits", {.XMax = 1, .YMax = 15, .BytesPerLine = 2}, {0xC7, 0x42}, TrailingPalette(), 0x42},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPCXGraphic G;
    // The memory of a whole picture before it: no byte of it may show.
    ASSERT_EQ(LoadMessage(G, PCXFile(Case.Header, {0xE0, 0x99}, Case.Trailing)), "");
    ASSERT_EQ(RowBytes(G, 15, 2), (Bytes{0x99, 0x99}));
    ASSERT_EQ(LoadMessage(G, PCXFile(Case.Header, Case.Data, Case.Trailing)), "");
    EXPECT_EQ(RowBytes(G, 2, 2), (Bytes{Case.Value, Case.Value}));
    EXPECT_EQ(RowBytes(G, 3, 2), (Bytes{Case.Value, 0}));
    for (int Y = 4; Y < 16; ++Y) EXPECT_EQ(RowBytes(G, Y, 2), (Bytes{0, 0})) << Y;
  }
}

TEST(PCX, EightBitRunsCrossTheLinePadding) {
  // Three pixels in lines of four bytes: a run goes on through the padding
  // into the next line, whose padding byte is not a pixel either.
  TPCXGraphic G;
  ASSERT_EQ(LoadMessage(G, PCXFile({.XMax = 2, .YMax = 1, .BytesPerLine = 4}, {0xC5, 7, 8, 9, 0x55},
                                   TrailingPalette())),
            "");
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{7, 7, 7}));
  EXPECT_EQ(RowBytes(G, 1, 3), (Bytes{7, 8, 9}));
}

}  // namespace
