/*
 * Tests the Autodesk reader on files built in memory: a 32-byte header, a palette of 256
 * three-byte entries, then one byte a pixel. CelFile assembles such a file from header fields
 * whose defaults make a valid one-pixel picture, so each case names only the field it changes. The
 * tests follow the reader from its probe over the header properties to the loaded rows and colour
 * table, and then through the errors for damaged or unsupported files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/Autodesk.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace {

struct THeaderFields {
  std::uint16_t Magic = 0x9119, Width = 1, Height = 1;
  std::uint8_t Bits = 8, Compression = 0;
};

// Palette entry i is (i % 64, 63 - i % 64, i / 4), 6 bits each.
Bytes SixBitPalette() {
  Bytes P;
  for (int I = 0; I < 256; ++I) P.insert(P.end(), {std::uint8_t(I % 64), std::uint8_t(63 - I % 64), std::uint8_t(I / 4)});
  return P;
}

// A header, the palette and the pixels as stored.
Bytes CelFile(const THeaderFields& H, const Bytes& Pixels, const Bytes& Palette = SixBitPalette()) {
  Bytes File;
  // Five words, two single bytes and the 32-bit size make 16 bytes; the resize below fills the
  // header with zeros up to 32. With the full palette of 768 bytes the pixels start at 800.
  for (std::uint16_t V : {H.Magic, H.Width, H.Height, std::uint16_t(3), std::uint16_t(4)}) PutUInt16LE(File, V);
  File.push_back(H.Bits);
  File.push_back(H.Compression);
  PutUInt32LE(File, std::uint32_t(Pixels.size()));
  File.resize(32);
  File.insert(File.end(), Palette.begin(), Palette.end());
  File.insert(File.end(), Pixels.begin(), Pixels.end());
  return File;
}

// Count must not exceed the size of the file.
Bytes Prefix(const Bytes& File, std::size_t Count) { return Bytes(File.begin(), File.begin() + Count); }

const std::string InvalidImage = "Ne peux pas charger l'image. Format de fichier Autodesk invalide ou inattendue.";

TEST(Autodesk, CanLoadTestsMagicDepthAndCompression) {
  struct {
    Bytes File;
    bool Expected;
  } const Cases[] = {
      {CelFile({}, {7}), true},
      {Prefix(CelFile({}, {}), 33), true},
      {Prefix(CelFile({}, {}), 32), false},  // a header and nothing else
      {{}, false},
      {CelFile({.Magic = 0x9118}, {7}), false},
      {CelFile({.Magic = 0xAF12}, {7}), false},
      {CelFile({.Bits = 16}, {7, 7}), false},
      {CelFile({.Compression = 1}, {7}), false},
  };
  for (const auto& Case : Cases) {
    // The probe wants at least one byte past the header: 33 bytes pass, 32 do not.
    EXPECT_EQ(Recognises<TAutodeskGraphic>(Case.File), Case.Expected);
  }
}

TEST(Autodesk, PropertiesOfTheHeader) {
  TAutodeskGraphic G;
  TMemoryStream S(CelFile({.Width = 314, .Height = 146}, {}));
  ASSERT_TRUE(G.ReadImageProperties(S, 0));
  const TImageProperties& P = G.ImageProperties();
  EXPECT_EQ(P.ImageWidth, 314u);
  EXPECT_EQ(P.ImageHeight, 146u);
  EXPECT_EQ(P.ColorModel, csIndexed);
  EXPECT_EQ(P.SampleBits, 8);
  EXPECT_EQ(P.SampleCount, 1);
  EXPECT_EQ(P.PixelBits, 8);
  EXPECT_EQ(P.CompressionKind, ctNone);
  // The position is left at the first palette byte.
  EXPECT_EQ(S.Position(), 32);
  TMemoryStream Foreign(CelFile({.Magic = 0x1234}, {}));
  EXPECT_FALSE(G.ReadImageProperties(Foreign, 0));
}

TEST(Autodesk, SixBitPaletteTimesFour) {
  Bytes Palette = SixBitPalette();
  // Only the low six bits count, then they are multiplied by four: 64 becomes 0, and 255 becomes
  // 63 and so 252. The third byte stays 200 / 4 = 50 and gives 200.
  Palette[3 * 200] = 64;  // the bits above six fall out
  Palette[3 * 200 + 1] = 255;
  TAutodeskGraphic G;
  ASSERT_EQ(LoadMessage(G, CelFile({.Width = 3, .Height = 2}, {0, 63, 200, 255, 1, 0}, Palette)), "");
  EXPECT_EQ(G.PixelFormat(), pf8bit);
  EXPECT_EQ(G.Width(), 3);
  EXPECT_EQ(G.Height(), 2);
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{0, 63, 200}));
  EXPECT_EQ(RowBytes(G, 1, 3), (Bytes{255, 1, 0}));
  const auto Table = G.ColorTable();
  EXPECT_EQ(Table[0], (TPaletteEntry{0, 252, 0, 0}));
  EXPECT_EQ(Table[1], (TPaletteEntry{4, 248, 0, 0}));
  EXPECT_EQ(Table[63], (TPaletteEntry{252, 0, 60, 0}));
  EXPECT_EQ(Table[200], (TPaletteEntry{0, 252, 200, 0}));
  EXPECT_EQ(Table[255], (TPaletteEntry{252, 0, 252, 0}));
  // The pixel at column 1 of row 0 holds index 63, so it shows that palette entry, fully opaque.
  EXPECT_EQ(RGBA(G, 1, 0), (std::vector<unsigned>{252, 0, 60, 255}));
}

TEST(Autodesk, ReadsFromTheStreamsPosition) {
  Bytes File = {0xEE, 0xEE, 0xEE};
  const Bytes Cel = CelFile({.Width = 2, .Height = 1}, {5, 6});
  File.insert(File.end(), Cel.begin(), Cel.end());
  TMemoryStream S(File);
  // The three leading bytes belong to something else; both the probe and the load must count the
  // header from here, and the probe must return to it.
  S.SetPosition(3);
  EXPECT_TRUE(TAutodeskGraphic::CanLoad(S));
  EXPECT_EQ(S.Position(), 3);
  TAutodeskGraphic G;
  G.LoadFromStream(S);
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{5, 6}));
}

TEST(Autodesk, BadFilesEndInTheirErrors) {
  const std::string Depth = "Format de couleur invalide dans le fichier Autodesk.";
  const std::string Compressed =
      "Ne peux pas charger l'image. Le procédé de compression n'est pas supporté par les fichiers Autodesk.";
  struct {
    Bytes File;
    std::string Message;
  } const Cases[] = {
      {CelFile({.Magic = 0xAF12}, {1}), InvalidImage},
      // Read as 8-bit bytes these would be garbled pictures.
      {CelFile({.Bits = 16}, {1, 2}), Depth},
      {CelFile({.Bits = 0}, {1}), Depth},
      {CelFile({.Compression = 1}, {1}), Compressed},
      {CelFile({.Width = 4, .Height = 3}, Bytes(11, 1)), TooShort("Autodesk", 4, 3)},
      {CelFile({.Width = 65535, .Height = 65535}, {}), TooShort("Autodesk", 65535, 65535)},
      // A file that ends inside the palette has no pixels at all.
      {Prefix(CelFile({}, {1}), 100), TooShort("Autodesk", 1, 1)},
  };
  // A picture of 4 x 3 needs 12 bytes and gets 11. The file cut at 100 bytes ends within the
  // palette, which reaches to 800, and is reported as too short for its one pixel, not as a read
  // error.
  for (const auto& Case : Cases) {
    TAutodeskGraphic G;
    EXPECT_EQ(LoadMessage(G, Case.File), Case.Message);
  }
  TAutodeskGraphic G;
  Bytes Header = CelFile({}, {1});
  // One byte less than the header is a read error from the stream, not a message about the format.
  Header.resize(31);
  TMemoryStream Short(Header);
  EXPECT_THROW(G.LoadFromStream(Short), EReadError);
}

TEST(Autodesk, EmptyPictureEndingInsideThePalette) {
  // Nothing to show, and the entries the file ends before are black.
  Bytes File = CelFile({.Width = 0, .Height = 0}, {});
  // Keeps the header and two palette entries of three bytes, so entry 1 is still read and entry 2,
  // which would be (8, 244, 0), is black. With no pixels to fill, the missing data is no error.
  File.resize(32 + 6);
  TAutodeskGraphic G;
  ASSERT_EQ(LoadMessage(G, File), "");
  EXPECT_TRUE(G.Empty());
  EXPECT_EQ(G.ColorTable()[1], (TPaletteEntry{4, 248, 0, 0}));
  EXPECT_EQ(G.ColorTable()[2], (TPaletteEntry{0, 0, 0, 0}));
}

}  // namespace
