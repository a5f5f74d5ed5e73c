#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/RLA.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace {

struct THead {
  std::int16_t Left = 0, Right = 0, Bottom = 0, Top = 0;  // the active window
  std::uint16_t Channels = 3, Mattes = 0, Revision = 0xFFFE;
  std::string Gamma{};
  std::string Format = "rgb";
  std::uint16_t Bits = 8, MatteBits = 8;
};

Bytes Header(const THead& H) {
  Bytes B(8, 0);  // the full window
  for (std::int16_t V : {H.Left, H.Right, H.Bottom, H.Top}) PutUInt16BE(B, static_cast<std::uint16_t>(V));
  for (std::uint16_t V : {std::uint16_t(0), std::uint16_t(0), H.Channels, H.Mattes, std::uint16_t(0), H.Revision})
    PutUInt16BE(B, V);
  B.resize(740);
  std::copy(H.Gamma.begin(), H.Gamma.end(), B.begin() + 28);
  std::copy(H.Format.begin(), H.Format.end(), B.begin() + 580);
  B[658] = static_cast<std::uint8_t>(H.Bits >> 8);
  B[659] = static_cast<std::uint8_t>(H.Bits);
  B[662] = static_cast<std::uint8_t>(H.MatteBits >> 8);
  B[663] = static_cast<std::uint8_t>(H.MatteBits);
  return B;
}

// The header, the offset table and the scanlines in table order, each the
// coded rows of its channels with their byte counts.
Bytes RLAFile(const THead& H, const std::vector<std::vector<Bytes>>& Scanlines) {
  Bytes B = Header(H);
  std::uint32_t Offset = static_cast<std::uint32_t>(740 + 4 * Scanlines.size());
  Bytes Data;
  for (const auto& Channels : Scanlines) {
    PutUInt32BE(B, Offset + static_cast<std::uint32_t>(Data.size()));
    for (const Bytes& Coded : Channels) {
      PutUInt16BE(Data, static_cast<std::uint16_t>(Coded.size()));
      Data.insert(Data.end(), Coded.begin(), Coded.end());
    }
  }
  B.insert(B.end(), Data.begin(), Data.end());
  return B;
}

// One pixel a channel, coded as a copy of one byte.
std::vector<Bytes> Pixel(std::initializer_list<std::uint8_t> Samples) {
  std::vector<Bytes> Channels;
  for (std::uint8_t S : Samples) Channels.push_back({0xFF, S});
  return Channels;
}

const std::string CompressedTooShort =
    "Ne peux pas charger l'image. Les données compressées du fichier RLA s'arrêtent avant la fin de l'image.";

TEST(RLA, CanLoadChecksRevisionAndChannelFormat) {
  struct {
    THead Head;
    bool Expected;
  } const Cases[] = {
      {{}, true},
      {{.Format = "RGB"}, true},
      {{.Format = "xyz"}, true},
      {{.Format = "rgba"}, false},
      {{.Revision = 0xFFFD}, false},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Recognises<TRLAGraphic>(RLAFile(Case.Head, {Pixel({1, 2, 3})})), Case.Expected) << Case.Head.Format;
  }
  TMemoryStream HeaderOnly(Header({}));
  EXPECT_FALSE(TRLAGraphic::CanLoad(HeaderOnly));
  // A revision the probe refuses still loads.
  TRLAGraphic G;
  EXPECT_EQ(LoadMessage(G, RLAFile({.Revision = 0}, {Pixel({1, 2, 3})})), "");
}

TEST(RLA, PropertiesOfTheHeader) {
  struct {
    THead Head;
    std::uint32_t Width, Height;
    bool BottomUp;
    std::uint8_t Samples;
    TColorScheme Model;
    float Gamma;
  } const Cases[] = {
      {{.Left = 10, .Right = 19, .Bottom = 0, .Top = 4}, 10, 5, true, 3, csRGB, 1.0f},
      {{.Right = 1, .Bottom = 4, .Top = -1, .Mattes = 1}, 2, 6, false, 4, csRGBA, 1.0f},
      {{.Mattes = 2, .Gamma = " 2.2 "}, 1, 1, false, 3, csRGBA, 2.2f},
      {{.Gamma = "1.5"}, 1, 1, false, 3, csRGB, 1.5f},
      {{.Gamma = "0.0"}, 1, 1, false, 3, csRGB, 1.0f},  // no gamma, not a gamma of 0
      {{.Gamma = "2,2"}, 1, 1, false, 3, csRGB, 1.0f},
      {{.Gamma = "gamma"}, 1, 1, false, 3, csRGB, 1.0f},
      {{.Format = "xyz"}, 1, 1, false, 3, csUnknown, 1.0f},
  };
  for (const auto& Case : Cases) {
    TRLAGraphic G;
    TMemoryStream S(Header(Case.Head));
    ASSERT_TRUE(G.ReadImageProperties(S, 0));
    const TImageProperties& P = G.ImageProperties();
    EXPECT_EQ(P.ImageWidth, Case.Width);
    EXPECT_EQ(P.ImageHeight, Case.Height);
    EXPECT_EQ(P.IsBottomUp, Case.BottomUp);
    EXPECT_EQ(P.SampleCount, Case.Samples);
    EXPECT_EQ(P.ColorModel, Case.Model);
    EXPECT_FLOAT_EQ(P.StoredGamma, Case.Gamma) << Case.Head.Gamma;
    EXPECT_EQ(P.CompressionKind, ctRLE);
    EXPECT_EQ(S.Position(), 740);
  }
  TRLAGraphic G;
  TMemoryStream Backwards(Header({.Left = 5, .Right = 4}));
  EXPECT_FALSE(G.ReadImageProperties(Backwards, 0));
}

TEST(RLA, RowOrderFollowsTheActiveWindow) {
  // Two scanlines in table order: (1, 2, 3), then (4, 5, 6).
  const std::vector<std::vector<Bytes>> Scanlines = {Pixel({1, 2, 3}), Pixel({4, 5, 6})};
  TRLAGraphic G;
  ASSERT_EQ(LoadMessage(G, RLAFile({.Bottom = 0, .Top = 1}, Scanlines)), "");
  EXPECT_EQ(G.PixelFormat(), pf24bit);
  EXPECT_EQ(RowBytes(G, 1, 3), (Bytes{3, 2, 1}));  // the first scanline at the bottom
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{6, 5, 4}));
  ASSERT_EQ(LoadMessage(G, RLAFile({.Bottom = 1, .Top = 0}, Scanlines)), "");
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{3, 2, 1}));
  // Embedded behind other bytes: the offsets count from the file's start.
  Bytes Embedded = RLAFile({.Bottom = 0, .Top = 1}, Scanlines);
  Embedded.insert(Embedded.begin(), 77, 0xEE);
  TMemoryStream S(Embedded);
  S.SetPosition(77);
  G.LoadFromStream(S);
  EXPECT_EQ(RowBytes(G, 1, 3), (Bytes{3, 2, 1}));
}

TEST(RLA, WideChannelsAreHighBytesThenLowBytes) {
  // Two pixels of 16 bits: red 0x1234 and 0xFFFF, green 0x8000 twice, blue 0.
  TRLAGraphic G;
  const std::vector<Bytes> Channels = {{0xFC, 0x12, 0xFF, 0x34, 0xFF}, {0x01, 0x80, 0x01, 0x00}, {0x03, 0x00}};
  ASSERT_EQ(LoadMessage(G, RLAFile({.Right = 1, .Bits = 16}, {Channels})), "");
  EXPECT_EQ(RowBytes(G, 0, 6), (Bytes{0, 127, 18, 0, 127, 255}));
  // Ten bits a sample, still two bytes: 1023 is white, 512 is 127.
  const std::vector<Bytes> TenBits = {{0xFC, 0x03, 0x02, 0xFF, 0x00}, {0x03, 0x00}, {0x03, 0x00}};
  ASSERT_EQ(LoadMessage(G, RLAFile({.Right = 1, .Bits = 10}, {TenBits})), "");
  EXPECT_EQ(RowBytes(G, 0, 6), (Bytes{0, 0, 255, 0, 0, 127}));
}

TEST(RLA, ColoursAreDividedByTheMatte) {
  // Matte 255, 128 and 0: the colour over a matte of 0 is kept as it is.
  const std::vector<Bytes> Channels = {{0xFD, 100, 64, 9}, {0xFD, 100, 128, 9}, {0xFD, 100, 200, 9}, {0xFD, 255, 128, 0}};
  TRLAGraphic G;
  ASSERT_EQ(LoadMessage(G, RLAFile({.Right = 2, .Mattes = 1}, {Channels})), "");
  EXPECT_EQ(G.PixelFormat(), pf32bit);
  EXPECT_EQ(G.AlphaFormat(), afDefined);
  EXPECT_EQ(RowBytes(G, 0, 12), (Bytes{100, 100, 100, 255, 255, 255, 128, 128, 9, 9, 9, 0}));
  // Two mattes: the first is the alpha, the second is not read.
  std::vector<Bytes> TwoMattes = Pixel({1, 2, 3, 255});
  TwoMattes.push_back({0xFF, 7});
  ASSERT_EQ(LoadMessage(G, RLAFile({.Mattes = 2}, {TwoMattes})), "");
  EXPECT_EQ(RowBytes(G, 0, 4), (Bytes{3, 2, 1, 255}));
}

TEST(RLA, ChannelRowsAreCutAtTheirRowAndTheirData) {
  // Width 2. Scanline 0: a run of 128 for red, a copy of 5 whose data end
  // after one byte for green, nothing for blue. Scanline 1: red ends early
  // and leaves zero, not scanline 0's red.
  const std::vector<std::vector<Bytes>> Scanlines = {{{0x7F, 9}, {0xFB, 4}, {}}, {{0xFF, 1}, {0x01, 2}, {0x01, 3}}};
  TRLAGraphic G;
  ASSERT_EQ(LoadMessage(G, RLAFile({.Right = 1, .Bottom = 1}, Scanlines)), "");
  EXPECT_EQ(RowBytes(G, 0, 6), (Bytes{0, 4, 9, 0, 0, 9}));
  EXPECT_EQ(RowBytes(G, 1, 6), (Bytes{3, 2, 1, 3, 2, 0}));
}

TEST(RLA, GammaIsReadWithAPointWhateverTheLocale) {
  // The gamma of the file against a display gamma of 2.2.
  TColorManager Reference;
  Reference.SetSourceBitsPerSample(8);
  Reference.SetGamma(1.5f, 2.2f);
  const std::uint8_t Expected = Reference.GammaTable()[128];
  ASSERT_NE(Expected, 128);
  const Bytes File = RLAFile({.Gamma = "1.5"}, {Pixel({128, 128, 128})});
  TRLAGraphic G;
  ASSERT_EQ(LoadMessage(G, File), "");
  EXPECT_EQ(RowBytes(G, 0, 3), Bytes(3, Expected));
  EXPECT_TRUE(G.ImageProperties().ImageOptions.Contains(ioUseGamma));
  // The next load without gamma shows the samples as they are.
  ASSERT_EQ(LoadMessage(G, RLAFile({}, {Pixel({128, 128, 128})})), "");
  EXPECT_EQ(RowBytes(G, 0, 3), Bytes(3, 128));

  // The same file on a desktop whose decimal separator is a comma.
  const std::string Previous = std::setlocale(LC_NUMERIC, nullptr);
  const char* Comma = nullptr;
  for (const char* Name : {"fr_FR.UTF-8", "fr_FR.utf8", "fr_FR", "de_DE.UTF-8", "de_DE.utf8"})
    if (std::setlocale(LC_NUMERIC, Name)) {
      Comma = Name;
      break;
    }
  if (!Comma) GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_NE(std::strtod("1.5", nullptr), 1.5);  // the locale does read numbers its own way
  TRLAGraphic French;
  const std::string Message = LoadMessage(French, File);
  const float Gamma = French.ImageProperties().StoredGamma;
  const Bytes Row = RowBytes(French, 0, 3);
  std::setlocale(LC_NUMERIC, Previous.c_str());
  ASSERT_EQ(Message, "") << Comma;
  EXPECT_FLOAT_EQ(Gamma, 1.5f);
  EXPECT_EQ(Row, Bytes(3, Expected));
}

TEST(RLA, BadFilesEndInTheirErrors) {
  Bytes OffsetOutside = RLAFile({}, {Pixel({1, 2, 3})});
  OffsetOutside[741] = 0x10;
  Bytes CountOutside = RLAFile({}, {Pixel({1, 2, 3})});
  CountOutside[CountOutside.size() - 3] = 3;  // blue's count: one byte more than the file holds
  Bytes TableCut = Header({.Top = 99});
  TableCut.resize(800);
  const std::string Formats =
      "Ne peux pas charger l'image. Les format d'images différents de RGB ou RGBA ne sont pas supporté par les "
      "fichiers RLA.";
  struct {
    const char* Name;
    Bytes File;
    std::string Message;
  } const Cases[] = {
      {"xyz", RLAFile({.Format = "xyz"}, {Pixel({1, 2, 3})}), Formats},
      {"no format", RLAFile({.Format = ""}, {Pixel({1, 2, 3})}), Formats},
      {"one channel", RLAFile({.Channels = 1}, {Pixel({1})}), Formats},
      {"floating point", RLAFile({.Bits = 32}, {Pixel({1, 2, 3})}),
       "Ne peux pas charger l'image. Les échantillons en virgule flottante ne sont pas supporté par les fichiers RLA."},
      {"floating-point matte", RLAFile({.Mattes = 1, .MatteBits = 32}, {Pixel({1, 2, 3, 4})}),
       "Ne peux pas charger l'image. Les échantillons en virgule flottante ne sont pas supporté par les fichiers RLA."},
      {"no bits", RLAFile({.Bits = 0}, {Pixel({1, 2, 3})}), gesInvalidSampleDepth},
      {"empty window", RLAFile({.Left = 1, .Right = 0}, {}),
       "Ne peux pas charger l'image. Format de fichier RLA invalide ou inattendue."},
      {"table cut", TableCut, CompressedTooShort},
      {"offset outside the file", OffsetOutside, CompressedTooShort},
      {"count outside the file", CountOutside, CompressedTooShort},
      {"more than the data could fill", RLAFile({.Right = 30000, .Top = 9}, std::vector(10, Pixel({1, 2, 3}))),
       TooShort("RLA", 30001, 10)},
  };
  for (const auto& Case : Cases) {
    TRLAGraphic G;
    EXPECT_EQ(LoadMessage(G, Case.File), Case.Message) << Case.Name;
  }
  TRLAGraphic G;
  Bytes Short = Header({});
  Short.resize(700);
  TMemoryStream S(Short);
  EXPECT_THROW(G.LoadFromStream(S), EReadError);
}

}  // namespace
