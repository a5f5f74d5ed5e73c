#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "JPEGWriter.h"
#include "PictureFiles.h"
#include "platform/JPEGImage.h"

namespace {

struct TEncoding {
  J_COLOR_SPACE Input = JCS_RGB;  // the samples of Pixel
  J_COLOR_SPACE Stored = JCS_YCbCr;
  bool Progressive = false;
  unsigned RestartInterval = 0;  // in MCUs
  bool AdobeMarker = true;       // for CMYK and YCCK
  // Scans that refine every AC coefficient on its own, bit by bit: a valid
  // file with thousands of scans.
  bool ManyScans = false;
  bool Arithmetic = false;
};

std::vector<jpeg_scan_info> ManyScansScript(int Components) {
  std::vector<jpeg_scan_info> Scans;
  Scans.push_back({Components, {0, 1, 2, 3}, 0, 0, 0, 0});
  for (int C = 0; C < Components; ++C)
    for (int K = 1; K < 64; ++K) {
      Scans.push_back({1, {C}, K, K, 0, 10});
      for (int Al = 9; Al >= 0; --Al) Scans.push_back({1, {C}, K, K, Al + 1, Al});
    }
  return Scans;
}

// A Width x Height picture of one colour (Pixel: one sample per component
// of Input), encoded by libjpeg at quality 100 without subsampling.
Bytes Encode(const TEncoding& E, const std::vector<std::uint8_t>& Pixel, int Width = 24, int Height = 16) {
  std::vector<jpeg_scan_info> Script;
  return EncodeFlatJPEG(Width, Height, E.Input, Pixel, [&](jpeg_compress_struct& Info) {
    jpeg_set_colorspace(&Info, E.Stored);
    jpeg_set_quality(&Info, 100, TRUE);
    for (int C = 0; C < Info.num_components; ++C)
      Info.comp_info[C].h_samp_factor = Info.comp_info[C].v_samp_factor = 1;
    Info.write_Adobe_marker = E.AdobeMarker && Info.write_Adobe_marker;
    Info.restart_interval = E.RestartInterval;
    Info.arith_code = E.Arithmetic;
    if (E.Progressive) jpeg_simple_progression(&Info);
    if (E.ManyScans) {
      Script = ManyScansScript(Info.num_components);
      Info.scan_info = Script.data();
      Info.num_scans = static_cast<int>(Script.size());
    }
  });
}

// Red, green, blue of the pixel at X, Y, each within Tolerance of Expected.
void ExpectColour(const TBitmap& B, int X, int Y, std::vector<int> Expected, int Tolerance, const std::string& Label) {
  std::vector<std::uint8_t> Row(4 * std::size_t(B.Width()));
  B.ReadRGBA(Y, Row.data());
  for (int C = 0; C < 3; ++C) EXPECT_NEAR(Row[4 * X + C], Expected[C], Tolerance) << Label << " channel " << C;
}

struct ColourCase {
  const char* Label;
  TEncoding Encoding;
  std::vector<std::uint8_t> Pixel;
  TPixelFormat Expected;
  std::vector<int> RGB;
};

TEST(JPEGImage, EveryColourSpaceAndCoding) {
  // CMYK samples are handed to libjpeg as they are stored: Adobe's files
  // keep 255 - ink. (1 - 0.2)(1 - 0.5) of 255 gives 102.
  const ColourCase Cases[] = {
      {"grey", {JCS_GRAYSCALE, JCS_GRAYSCALE}, {77}, pf8bit, {77, 77, 77}},
      {"YCbCr", {JCS_RGB, JCS_YCbCr}, {200, 100, 50}, pf24bit, {200, 100, 50}},
      {"RGB", {JCS_RGB, JCS_RGB}, {200, 100, 50}, pf24bit, {200, 100, 50}},
      {"progressive", {JCS_RGB, JCS_YCbCr, true}, {200, 100, 50}, pf24bit, {200, 100, 50}},
      {"restart markers", {JCS_RGB, JCS_YCbCr, false, 1}, {200, 100, 50}, pf24bit, {200, 100, 50}},
      {"Adobe CMYK", {JCS_CMYK, JCS_CMYK}, {204, 255, 0, 127}, pf24bit, {102, 127, 0}},
      {"Adobe YCCK", {JCS_CMYK, JCS_YCCK}, {204, 255, 0, 127}, pf24bit, {102, 127, 0}},
      {"CMYK without Adobe marker", {JCS_CMYK, JCS_CMYK, false, 0, false}, {51, 0, 255, 128}, pf24bit,
       {102, 127, 0}},
  };
  for (const auto& C : Cases) {
    TJPEGImage Image;
    LoadBytes(Image, Encode(C.Encoding, C.Pixel));
    EXPECT_EQ(Image.PixelFormat(), C.Expected) << C.Label;
    EXPECT_EQ(Image.Width(), 24);
    EXPECT_EQ(Image.Height(), 16);
    ExpectColour(Image, 13, 9, C.RGB, 2, C.Label);
  }
}

TEST(JPEGImage, CanLoadWantsTheStartOfImageAndAnotherMarker) {
  const Bytes File = Encode({JCS_GRAYSCALE, JCS_GRAYSCALE}, {77});
  const struct {
    Bytes Data;
    bool Expected;
  } Cases[] = {{File, true}, {{0xFF, 0xD8, 0xFF}, true}, {{0xFF, 0xD8}, false}, {{0xFF, 0xD8, 0x00, 0xFF}, false},
               {{0x89, 'P', 'N', 'G'}, false}, {{}, false}};
  for (const auto& Case : Cases) {
    EXPECT_EQ(Recognises<TJPEGImage>(Case.Data), Case.Expected) << Case.Data.size() << " bytes";
  }
  EXPECT_TRUE(TJPEGImage::StaticClass()->CanLoadStream) << "the picture loader sees the probe";
}

TEST(JPEGImage, GreyPicturesHaveAGreyPalette) {
  TJPEGImage Image;
  LoadBytes(Image, Encode({JCS_GRAYSCALE, JCS_GRAYSCALE}, {77}));
  ASSERT_TRUE(Image.Palette());
  auto Table = Image.ColorTable();
  EXPECT_EQ(Table[200], (TPaletteEntry{200, 200, 200, 0}));
}

TEST(JPEGImage, AFileThatEndsEarlyShowsWhatWasDecoded) {
  Bytes Whole = Encode({}, {200, 100, 50}, 512, 512);
  TJPEGImage Image;
  LoadBytes(Image, Bytes(Whole.begin(), Whole.begin() + Whole.size() * 2 / 3));
  EXPECT_EQ(Image.Width(), 512);
  ExpectColour(Image, 5, 0, {200, 100, 50}, 2, "the top rows");
  EXPECT_EQ(LoadError<TJPEGImage>(Bytes(Whole.begin(), Whole.begin() + 100)), Format(gesInvalidImage, {"JPEG"}))
      << "no picture without its frame header";
}

TEST(JPEGImage, FatalErrorsBecomeInvalidGraphic) {
  const std::string Invalid = Format(gesInvalidImage, {"JPEG"});
  EXPECT_EQ(LoadError<TJPEGImage>({}), Invalid);
  EXPECT_EQ(LoadError<TJPEGImage>({'n', 'o', 't', ' ', 'J', 'P', 'E', 'G'}), Invalid);
  Bytes Good = Encode({}, {200, 100, 50});
  Bytes BadHuffman = Good;
  for (std::size_t i = 0; i + 1 < BadHuffman.size(); ++i)
    if (BadHuffman[i] == 0xFF && BadHuffman[i + 1] == 0xC4) std::fill_n(BadHuffman.begin() + i + 5, 16, 0xFF);
  EXPECT_EQ(LoadError<TJPEGImage>(BadHuffman), Invalid);
}

// Frames that claim far more pixels than their data can code, or more than
// a bitmap may hold, are refused before libjpeg or the bitmap allocate.
struct THostileFrame {
  const char* Label;
  TEncoding Encoding;
  std::uint16_t Width, Height;  // written over the frame header's
  std::string Expected;         // the message starts with it
};

TEST(JPEGImage, HostileFramesAreRefusedWithTheirMessage) {
  const std::string Invalid = Format(gesInvalidImage, {"JPEG"});
  const THostileFrame Cases[] = {
      {"baseline claiming 16384 x 16384", {JCS_RGB, JCS_YCbCr}, 16384, 16384, Invalid},
      {"progressive claiming 65500 x 4096", {JCS_RGB, JCS_YCbCr, true}, 65500, 4096, Invalid},
      {"grey claiming 4096 x 4096", {JCS_GRAYSCALE, JCS_GRAYSCALE}, 4096, 4096, Invalid},
      // Arithmetic coding can code a flat picture of any size in a few
      // bytes: the pixel limit stops a single scan, the memory its data
      // allow one of several scans, which keeps every coefficient (589 MB
      // here, from 106 bytes).
      {"arithmetic claiming 60000 x 60000", {JCS_RGB, JCS_YCbCr, false, 0, true, false, true}, 60000, 60000,
       "Image trop grande"},
      {"progressive arithmetic claiming 9900 x 9900", {JCS_RGB, JCS_YCbCr, true, 0, true, false, true}, 9900, 9900,
       Invalid},
      {"thousands of scans", {JCS_RGB, JCS_YCbCr, false, 0, true, true}, 8, 8, Invalid},
  };
  for (const THostileFrame& C : Cases) {
    Bytes Data = Encode(C.Encoding, C.Encoding.Input == JCS_GRAYSCALE ? std::vector<std::uint8_t>{77}
                                                                       : std::vector<std::uint8_t>{200, 100, 50},
                        8, 8);
    bool Patched = false;
    for (std::size_t i = 0; i + 8 < Data.size() && !Patched; ++i)
      if (Data[i] == 0xFF && (Data[i + 1] == 0xC0 || Data[i + 1] == 0xC2 || Data[i + 1] == 0xC9 ||
                              Data[i + 1] == 0xCA)) {
        Data[i + 5] = static_cast<std::uint8_t>(C.Height >> 8);  // height and width after the precision
        Data[i + 6] = static_cast<std::uint8_t>(C.Height);
        Data[i + 7] = static_cast<std::uint8_t>(C.Width >> 8);
        Data[i + 8] = static_cast<std::uint8_t>(C.Width);
        Patched = true;
      }
    ASSERT_TRUE(Patched) << C.Label;
    std::string Message = LoadError<TJPEGImage>(Data);
    EXPECT_EQ(Message.rfind(C.Expected, 0), 0u) << C.Label << ": " << Message;
  }
}

TEST(JPEGImage, FlatPicturesAsDenseAsEncodersMakeThemStillLoad) {
  const struct {
    const char* Label;
    TEncoding Encoding;
    std::vector<std::uint8_t> Pixel;
    int Width, Height;
  } Cases[] = {
      // About as few bytes per pixel as a Huffman-coded file takes.
      {"progressive grey", {JCS_GRAYSCALE, JCS_GRAYSCALE, true}, {255}, 1024, 1024},
      // 9 MB of coefficients from a few hundred bytes: within what any
      // arithmetic-coded frame may have.
      {"progressive arithmetic colour", {JCS_RGB, JCS_YCbCr, true, 0, true, false, true}, {200, 100, 50}, 1500, 1000},
  };
  for (const auto& C : Cases) {
    TJPEGImage Image;
    LoadBytes(Image, Encode(C.Encoding, C.Pixel, C.Width, C.Height));
    EXPECT_EQ(Image.Width(), C.Width) << C.Label;
    const std::vector<int> RGB = C.Pixel.size() == 1 ? std::vector<int>(3, C.Pixel[0])
                                                       : std::vector<int>(C.Pixel.begin(), C.Pixel.end());
    ExpectColour(Image, C.Width - 300, C.Height - 100, RGB, 2, C.Label);
  }
}

// A receiver of progress reports that raises stops the decode at once, in a
// single-scan file (rows given out) and a multi-scan one (rows of blocks read
// before any row is given out), leaves no half picture, and the same object
// loads again.
TEST(JPEGImage, AReportThatRaisesStopsTheDecodeAtThatRow) {
  const struct {
    const char* Label;
    TEncoding Encoding;
  } Cases[] = {{"baseline", {}}, {"progressive", {JCS_RGB, JCS_YCbCr, true}}};
  for (const auto& C : Cases) {
    const Bytes File = Encode(C.Encoding, {200, 100, 50}, 64, 512);
    TJPEGImage Image;
    int Reports = 0;
    Image.OnProgress = [&](TGraphic*, TProgressStage Stage, std::uint8_t, bool, const TRect&, const std::string&) {
      if (Stage == psRunning && ++Reports == 10) throw EAbort();
    };
    EXPECT_THROW(LoadBytes(Image, File), EAbort) << C.Label;
    EXPECT_EQ(Reports, 10) << C.Label;
    EXPECT_TRUE(Image.Empty()) << C.Label;
    Image.OnProgress = nullptr;
    LoadBytes(Image, File);
    EXPECT_EQ(Image.Height(), 512) << C.Label;
    ExpectColour(Image, 30, 400, {200, 100, 50}, 2, C.Label);
  }
}

TEST(JPEGImage, EveryRowIsReported) {
  TJPEGImage Image;
  int Reports = 0, Last = -1;
  bool Rising = true;
  Image.OnProgress = [&](TGraphic*, TProgressStage Stage, std::uint8_t Percent, bool, const TRect&, const std::string&) {
    if (Stage != psRunning) return;
    ++Reports;
    Rising = Rising && Percent >= Last;
    Last = Percent;
  };
  LoadBytes(Image, Encode({}, {200, 100, 50}, 64, 300));
  EXPECT_GE(Reports, 300);
  EXPECT_TRUE(Rising);
}

// 200 x 120 pictures decoded at the smallest n/8 that covers the preferred
// size, never above their own size.
TEST(JPEGImage, APreferredSizeTakesTheSmallestEighthThatCoversIt) {
  const struct {
    TSize Preferred, Expected;
  } Cases[] = {{{0, 0}, {200, 120}},  {{100, 60}, {100, 60}}, {{101, 60}, {125, 75}}, {{25, 15}, {25, 15}},
               {{1, 1}, {25, 15}},    {{10, 100}, {175, 105}}, {{200, 120}, {200, 120}}, {{300, 300}, {200, 120}},
               {{150, 0}, {200, 120}}};
  for (bool Progressive : {false, true})
    for (const auto& C : Cases) {
      TJPEGImage Image;
      Image.SetPreferredSize(C.Preferred);
      LoadBytes(Image, Encode({JCS_RGB, JCS_YCbCr, Progressive}, {200, 100, 50}, 200, 120));
      const std::string Label = std::to_string(C.Preferred.cx) + " x " + std::to_string(C.Preferred.cy);
      EXPECT_EQ(Image.Width(), C.Expected.cx) << Label;
      EXPECT_EQ(Image.Height(), C.Expected.cy) << Label;
      ExpectColour(Image, Image.Width() - 1, Image.Height() - 1, {200, 100, 50}, 2, Label);
    }
}

}  // namespace
