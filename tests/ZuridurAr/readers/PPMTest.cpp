/*
 * Writes PBM, PGM and PPM files as strings and checks the properties, pixels and error texts
 * TPPMGraphic produces for them. The local LoadMessage turns the text into bytes and passes it to
 * the shared helper, which returns an empty string on success. Magic numbers P1 to P3 are the
 * plain forms with decimal samples, P4 to P6 the raw forms with binary ones. Colour rows are
 * expected blue first. The later tests compare the two forms with each other and check what a
 * failed load leaves in the bitmap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/PPM.h"
#include "platform/PictureFiles.h"

namespace {

// The bytes are copied by the string's own length, so zeros inside a text survive if the string
// was built with an explicit count.
TMemoryStream StreamOf(const std::string& Text) { return TMemoryStream(Bytes(Text.begin(), Text.end())); }

std::string LoadMessage(TPPMGraphic& Graphic, const std::string& Text) {
  return LoadMessage(Graphic, Bytes(Text.begin(), Text.end()));
}

const std::string ReadError = "Erreur de lecture de flux dans le fichier PPM.";
const std::string InvalidImage = "Ne peux pas charger l'image. Format de fichier PBM, PGM or PPM invalide ou inattendue.";

TEST(PPM, CanLoadNeedsElevenBytesAndTheMagic) {
  // Ten bytes, one too few, although the header in them is complete.
  TMemoryStream Ten = StreamOf("P5 1 1 255");
  EXPECT_FALSE(TPPMGraphic::CanLoad(Ten));
  TMemoryStream Good = StreamOf("xP5 1 1 255 \x01");
  // Starting at 1 shows that the test works from the current position and puts it back.
  Good.SetPosition(1);
  EXPECT_TRUE(TPPMGraphic::CanLoad(Good));
  EXPECT_EQ(Good.Position(), 1);
  // This text has exactly eleven bytes, so it is the magic that refuses it, not the length.
  TMemoryStream Seven = StreamOf("P7\nWIDTH 1\n");
  EXPECT_FALSE(TPPMGraphic::CanLoad(Seven));
}

TEST(PPM, PlainBitmapPacksRowsMostSignificantBitFirst) {
  TPPMGraphic G;
  ASSERT_EQ(LoadMessage(G, "P1\n9 1\n1 0 1 1 0 0 0 0 1\n"), "");
  EXPECT_EQ(G.PixelFormat(), pf1bit);
  // The first eight digits, 10110000, make 0xB0; the ninth opens a new byte as its top bit, 0x80.
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{0xB0, 0x80}));
  // Plain bitmap digits need no separators; 1 is black.
  ASSERT_EQ(LoadMessage(G, "P1 9 1 101100001"), "");
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{0xB0, 0x80}));
  EXPECT_EQ(G.ColorTable()[0], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(G.ColorTable()[1], (TPaletteEntry{0, 0, 0, 0}));
}

TEST(PPM, RawBitmapRowsAreWholeBytes) {
  TPPMGraphic G;
  // The count of 11 is needed because the last byte is zero, where a plain literal would end. Nine
  // pixels fill two bytes, and the second row starts on a new byte, not at the next bit.
  ASSERT_EQ(LoadMessage(G, std::string("P4\n9 2\n\xB0\x80\x7F\x00", 11)), "");
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{0xB0, 0x80}));
  EXPECT_EQ(RowBytes(G, 1, 2), (Bytes{0x7F, 0x00}));
}

TEST(PPM, CommentsAndOneLineHeaders) {
  TPPMGraphic G;
  ASSERT_EQ(LoadMessage(G, "P2\n# one\n# two\n2 # three\n1\n15\n0 15"), "");
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{0, 255}));
  // Everything may stand on the magic's line; the raster follows the single
  // whitespace after the maximum.
  ASSERT_EQ(LoadMessage(G, "P6 1 1 255\r\x01\x02\x03"), "");
  // Only the one carriage return is skipped. Skipping more could swallow samples that happen to
  // have the value of whitespace.
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{3, 2, 1}));
  ASSERT_EQ(LoadMessage(G, "P5#comment\r\n1 1 255\n\x07"), "");
  EXPECT_EQ(G.ScanLine(0)[0], 7);
}

TEST(PPM, SamplesAreScaledFromTheMaximum) {
  TPPMGraphic G;
  // Fifteen steps of grey reach white, not 15.
  ASSERT_EQ(LoadMessage(G, "P2 4 1 15 0 1 8 15"), "");
  // The factor is 255 / 15 = 17, so 8 becomes 136.
  EXPECT_EQ(RowBytes(G, 0, 4), (Bytes{0, 17, 136, 255}));
  // 1 x 255 / 6 = 42.5 and 3 x 255 / 6 = 127.5 round to even; values above the maximum give 255.
  ASSERT_EQ(LoadMessage(G, "P3 2 1 6 1 3 7 0 6 99"), "");
  EXPECT_EQ(RowBytes(G, 0, 6), (Bytes{255, 128, 42, 255, 255, 0}));
  ASSERT_EQ(LoadMessage(G, "P5 2 1 2 \x01\x02"), "");
  // 1 x 255 / 2 = 127.5 goes to the even 128, in the raw form too.
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{128, 255}));
}

TEST(PPM, RawSixteenBitSamplesAreBigEndian) {
  TPPMGraphic G;
  ASSERT_EQ(LoadMessage(G, std::string("P6 1 1 65535 \xFF\xFF\x80\x80\x01\x00", 19)), "");
  EXPECT_EQ(G.ImageProperties().SampleBits, 16);
  // 0x0100 is 256, and 256 x 255 / 65535 is just under 1, so it rounds to 1. Red comes out as 255,
  // green as 128.
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{1, 128, 255}));
  ASSERT_EQ(LoadMessage(G, std::string("P5 2 1 1000 \x03\xE8\x01\xF4", 16)), "");
  // 0x03E8 is 1000, the maximum itself, and 0x01F4 is 500, half of it: 127.5, rounded to 128.
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{255, 128}));
}

TEST(PPM, PropertiesOfTheHeader) {
  // A maximum of 256 is the first that needs two bytes a sample. The texts stop after the header,
  // since the properties do not depend on the raster.
  struct {
    const char* Text;
    TColorScheme Model;
    int SampleBits, SampleCount, PixelBits;
  } const Cases[] = {{"P1 3 2 ", csIndexed, 1, 1, 1},  {"P4 3 2 ", csIndexed, 1, 1, 1},
                     {"P2 3 2 255 ", csIndexed, 8, 1, 8}, {"P5 3 2 256 ", csIndexed, 16, 1, 16},
                     {"P3 3 2 255 ", csRGB, 8, 3, 24},   {"P6 3 2 65535 ", csRGB, 16, 3, 48}};
  for (const auto& Case : Cases) {
    TPPMGraphic G;
    TMemoryStream S = StreamOf(Case.Text);
    ASSERT_TRUE(G.ReadImageProperties(S, 0)) << Case.Text;
    const TImageProperties& P = G.ImageProperties();
    EXPECT_EQ(P.ImageWidth, 3u);
    EXPECT_EQ(P.ImageHeight, 2u);
    EXPECT_EQ(P.ColorModel, Case.Model) << Case.Text;
    EXPECT_EQ(P.SampleBits, Case.SampleBits) << Case.Text;
    EXPECT_EQ(P.SampleCount, Case.SampleCount) << Case.Text;
    EXPECT_EQ(P.PixelBits, Case.PixelBits) << Case.Text;
    EXPECT_EQ(P.CompressionKind, ctNone);
  }
}

TEST(PPM, BadFilesEndInTheirErrors) {
  const std::string BadMaximum = "Format de couleur invalide dans le fichier PBM, PGM or PPM.";
  // In P61 no whitespace ends the magic. 4294967296 is 2^32, one more than 32 bits hold, whereas
  // 4000000000 fits and fails later, on the missing data. In the P1 case the third digit stands in
  // a comment and does not count as a pixel.
  struct {
    std::string Text, Message;
  } const Cases[] = {
      {"P7 1 1 255 \x01", InvalidImage},
      {"P61 1 255 \x01\x02\x03", InvalidImage},
      {"Q6 1 1 255 \x01", InvalidImage},
      {"P5 4294967296 1 255 \x01", InvalidImage},
      {"P5 1 1 0 \x01", BadMaximum},
      {"P5 1 1 65536 \x01", BadMaximum},
      {"P5 2 2 255 \x01\x02\x03", TooShort("PBM, PGM or PPM", 2, 2)},
      {"P6 1 1 65535 \x01\x02\x03\x04\x05", TooShort("PBM, PGM or PPM", 1, 1)},
      {"P5 4000000000 4000000000 255 \x01", TooShort("PBM, PGM or PPM", 4000000000, 4000000000)},
      {"P3 1 1 255 1 2", ReadError},
      {"P1 3 1 1 0 # 1", ReadError},
      {"P2 1 1", ReadError},
      {"P", ReadError},
  };
  for (const auto& Case : Cases) {
    TPPMGraphic G;
    EXPECT_EQ(LoadMessage(G, Case.Text), Case.Message) << Case.Text;
  }
}

// A width or height of zero is a valid, empty picture here, not an error, and needs no raster.
TEST(PPM, EmptyImages) {
  TPPMGraphic G;
  ASSERT_EQ(LoadMessage(G, "P6 0 5 255\n"), "");
  EXPECT_EQ(G.Width(), 0);
  ASSERT_EQ(LoadMessage(G, "P3 5 0 255\n"), "");
  EXPECT_EQ(G.Height(), 0);
}

TEST(PPM, AStreamLongerThanTheReadAhead) {
  std::string Text = "P5 5000 2 255\n";
  // The period of 251 does not divide a power of two, so data displaced by a block of such a size
  // would show. The last pixel of row 1 is sample 5000 + 4999 = 9999.
  for (int I = 0; I < 10000; ++I) Text += static_cast<char>(I % 251);
  TPPMGraphic G;
  ASSERT_EQ(LoadMessage(G, Text), "");
  EXPECT_EQ(G.ScanLine(1)[4999], 9999 % 251);
  std::string Plain = "P2 3000 1 255\n";
  // Line ends of two characters are mixed in after every seventh number, so separators vary in
  // length along the row.
  for (int I = 0; I < 3000; ++I) Plain += std::to_string(I % 256) + (I % 7 ? " " : "\r\n");
  ASSERT_EQ(LoadMessage(G, Plain), "");
  EXPECT_EQ(G.ScanLine(0)[2999], 2999 % 256);
}

// Raw rows go straight into the bitmap (colour ones through a byte shuffle
// of sixteen pixels at a time): they must give what the plain form of the
// same samples gives, at widths around the shuffle's block.
TEST(PPM, RawRowsMatchThePlainForm) {
  for (const char* Magic : {"P6", "P5"}) {
    const int Samples = Magic[1] == '6' ? 3 : 1;
    for (int Width : {1, 15, 16, 17, 37, 40}) {  // rows of 40 grey bytes are read many at a time
      std::string Raw = std::string(Magic) + " " + std::to_string(Width) + " 2 255\n";
      std::string Plain = std::string(Magic[1] == '6' ? "P3 " : "P2 ") + std::to_string(Width) + " 2 255\n";
      for (int I = 0; I < 2 * Width * Samples; ++I) {
        // The factor 73 is odd, so 256 samples in a row take 256 different values, and a swapped
        // or shifted byte is noticed.
        const int V = (I * 73 + 11) % 256;
        Raw += static_cast<char>(V);
        Plain += std::to_string(V) + " ";
      }
      TPPMGraphic FromRaw, FromPlain;
      ASSERT_EQ(LoadMessage(FromRaw, Raw), "");
      ASSERT_EQ(LoadMessage(FromPlain, Plain), "");
      // The full RowBytes() of both pictures are compared, not just the bytes of the pixels.
      for (int Y = 0; Y < 2; ++Y)
        EXPECT_EQ(RowBytes(FromRaw, Y, FromRaw.RowBytes()), RowBytes(FromPlain, Y, FromPlain.RowBytes()))
            << Magic << " width " << Width << " row " << Y;
    }
  }
}

// The reader writes every row itself, so its bitmap is not cleared first:
// the rows that data ending early never reached, and the padding behind
// each row, must still be zeros, not what the memory held (here most
// likely the picture loaded before).
TEST(PPM, RowsNotReachedAreZeros) {
  TPPMGraphic G;
  // 63 pixels leave one padding byte in a row of 64. This picture has the same size as the next
  // and fills the memory with 0xAB, so leftovers can be recognised.
  ASSERT_EQ(LoadMessage(G, "P5 63 8 255\n" + std::string(63 * 8, '\xAB')), "");
  std::string Short = "P2 63 8 255\n";
  for (int X = 0; X < 63; ++X) Short += "17 ";
  // The comment runs to the end of the file. It makes the file long enough for 504 samples, so the
  // failure comes while reading samples and not from the size check.
  Short += "18 # long enough a file for its size, but the samples end here" + std::string(1024, '.');
  EXPECT_EQ(LoadMessage(G, Short), ReadError);
  // The bitmap stays in place after the error, with its full height.
  ASSERT_EQ(G.Height(), 8);
  EXPECT_EQ(RowBytes(G, 0, 64), [] { Bytes Row(64, 17); Row[63] = 0; return Row; }());
  // Row 1 is zero as well, although its first sample, 18, was read: a row that is not complete
  // does not reach the bitmap.
  for (int Y = 1; Y < 8; ++Y) EXPECT_EQ(RowBytes(G, Y, 64), Bytes(64, 0)) << "row " << Y;
}

}  // namespace
