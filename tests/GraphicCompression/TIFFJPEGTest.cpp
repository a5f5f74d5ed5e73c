/*
 * Makes small JPEG strips of one flat level and checks what TTIFFJPEGDecoder does with them under
 * given TIFF fields: pixels when strip and fields agree, a particular exception when they do not,
 * a warning when the data end early. GreyFields gives fields that fit a grey strip, and the tests
 * alter those. DecodeStrip takes a decoder through DecodeInit, one decode and DecodeEnd. Since a
 * strip is flat, ExpectFlat can judge the output against a single number instead of a reference
 * image.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GraphicCompression/DecoderTesting.h"
#include "GraphicCompression/TIFFJPEG.h"
#include "GraphicStrings.h"
#include "platform/JPEGWriter.h"
#include "platform/Dialogs.h"
#include "platform/Graphics.h"

namespace {

// A flat Width x Height strip of Components samples of Level; three are
// stored as RGB, or as YCbCr 4:2:0 when Subsampled.
TBytes EncodeStrip(int Width, int Height, int Components, std::uint8_t Level, TJPEGPart Part = jpWhole,
                   bool Subsampled = false) {
  const std::vector<std::uint8_t> Pixel(static_cast<std::size_t>(Components), Level);
  return EncodeFlatJPEG(Width, Height, Components == 1 ? JCS_GRAYSCALE : JCS_RGB, Pixel,
                        [&](jpeg_compress_struct& Info) {
                          // libjpeg stores RGB input as YCbCr by default. This call also resets
                          // the sampling factors, so it has to come before the loop that sets
                          // them.
                          if (Components == 3 && !Subsampled) jpeg_set_colorspace(&Info, JCS_RGB);
                          jpeg_set_quality(&Info, 95, TRUE);
                          // With Subsampled the first component gets 2 by 2 and the others 1 by 1,
                          // so each of those holds a quarter as many samples.
                          for (int C = 0; C < Info.num_components; ++C)
                            Info.comp_info[C].h_samp_factor = Info.comp_info[C].v_samp_factor =
                                (Subsampled && C == 0) ? 2 : 1;
                        },
                        Part);
}

// One 8-bit sample per pixel is assumed, so LineBytes equals Width; a test with three components
// must change SampleCount and LineBytes together.
TTIFFJPEGFields GreyFields(std::uint32_t Width, std::uint32_t Height, std::uint32_t RowsPerStrip) {
  TTIFFJPEGFields F;
  F.ImageWidth = Width;
  F.ImageHeight = Height;
  F.RowsPerStrip = RowsPerStrip;
  F.LineBytes = Width;
  return F;
}

// Exceptions from DecodeInit or the decoding itself pass through to the caller, which is where the
// tests catch them.
TDecodeResult DecodeStrip(const TTIFFJPEGFields& Fields, const TBytes& Strip, std::size_t OutBytes) {
  TTIFFJPEGDecoder Decoder(Fields);
  Decoder.DecodeInit();
  TDecodeResult R = DecodeOnce(Decoder, Strip, static_cast<std::int32_t>(Strip.size()),
                               static_cast<std::int32_t>(OutBytes), OutBytes);
  Decoder.DecodeEnd();
  return R;
}

// To is exclusive. The tolerance of 1 allows for the rounding of lossy coding. A failed ASSERT
// leaves only this helper, so the calling test goes on.
void ExpectFlat(const TBytes& Bytes, std::size_t From, std::size_t To, int Level) {
  for (std::size_t I = From; I < To; ++I) ASSERT_NEAR(Bytes[I], Level, 1) << "byte " << I;
}

TEST(TIFFJPEG, GreyAndColourStrips) {
  TDecodeResult Grey = DecodeStrip(GreyFields(16, 8, 8), EncodeStrip(16, 8, 1, 90), 128);
  ExpectFlat(Grey.Output, 0, 128, 90);
  EXPECT_EQ(Grey.Advance, 0);
  EXPECT_FALSE(Grey.OutCursorMoved);

  TTIFFJPEGFields RGB = GreyFields(16, 8, 8);
  RGB.SampleCount = 3;
  RGB.LineBytes = 48;
  TDecodeResult Colour = DecodeStrip(RGB, EncodeStrip(16, 8, 3, 200), 384);
  ExpectFlat(Colour.Output, 0, 384, 200);

  TTIFFJPEGFields YCbCr = RGB;
  // The fields have to name the same 2 by 2 sampling as the strip. Left as YCbCr, this grey would
  // read 200, 128, 128, so a flat 200 also shows that the output is RGB.
  YCbCr.YCbCr = true;
  YCbCr.SubSampling[0] = YCbCr.SubSampling[1] = 2;
  TDecodeResult Subsampled = DecodeStrip(YCbCr, EncodeStrip(16, 8, 3, 200, jpWhole, true), 384);
  ExpectFlat(Subsampled.Output, 0, 384, 200);
}

TEST(TIFFJPEG, TablesComeFromTheTablesField) {
  TBytes Tables = EncodeStrip(16, 8, 1, 0, jpTables);
  TTIFFJPEGFields F = GreyFields(16, 8, 8);
  // The fields only point at the bytes, so Tables must live until the strip is decoded.
  F.Tables = Tables.data();
  F.TablesLength = static_cast<std::uint32_t>(Tables.size());
  ExpectFlat(DecodeStrip(F, EncodeStrip(16, 8, 1, 60, jpAbbreviated), 128).Output, 0, 128, 60);

  TBytes Image = EncodeStrip(16, 8, 1, 60);
  F.Tables = Image.data();
  F.TablesLength = static_cast<std::uint32_t>(Image.size());
  // DecodeInit is called directly here, without any strip, to show that the tables are already
  // checked at that point.
  TTIFFJPEGDecoder Decoder(F);
  try {
    Decoder.DecodeInit();
    FAIL() << "image data taken as tables";
  } catch (const EGraphicCompression& E) {
    EXPECT_STREQ(E.what(), gesJPEGBogusTableField);
  }
}

// One change to fields that otherwise fit the strip, and the message it must lead to.
struct TMismatch {
  const char* Label;
  void (*Change)(TTIFFJPEGFields&);
  int OutBytes;
  const char* Expected;
};

TEST(TIFFJPEG, StripsThatDoNotMatchTheFieldsAreRefused) {
  // "last strip" leaves 20 - 16 = 4 rows where the strip has 8. "fractional row" asks for 100
  // bytes, no multiple of the 16 in a row. "width" passes 136, no multiple of 16 either, so the
  // strip's size has to be checked before the fraction.
  const TMismatch Cases[] = {
      {"width", [](TTIFFJPEGFields& F) { F.ImageWidth = 17; }, 136, gesJPEGStripSize},
      {"rows per strip", [](TTIFFJPEGFields& F) { F.RowsPerStrip = 4; }, 128, gesJPEGStripSize},
      // the last strip holds the rows left, not the rows per strip
      {"last strip", [](TTIFFJPEGFields& F) { F.ImageHeight = 20, F.RowsPerStrip = 16, F.RowCursor = 16; }, 128,
       gesJPEGStripSize},
      {"components", [](TTIFFJPEGFields& F) { F.SampleCount = 3; }, 128, gesJPEGComponentCount},
      {"precision", [](TTIFFJPEGFields& F) { F.SampleBits = 12; }, 128, gesJPEGDataPrecision},
      {"sampling", [](TTIFFJPEGFields& F) { F.SubSampling[0] = 2; }, 128, gesJPEGSamplingFactors},
      {"fractional row", [](TTIFFJPEGFields&) {}, 100, gesJPEGFractionalLine},
      // rows narrower than the frame would be overrun
      {"narrow rows", [](TTIFFJPEGFields& F) { F.LineBytes = 8; }, 64, gesJPEGStripSize},
  };
  const TBytes Strip = EncodeStrip(16, 8, 1, 90);
  for (const TMismatch& C : Cases) {
    // Built anew for each case so that the changes do not add up.
    TTIFFJPEGFields F = GreyFields(16, 8, 8);
    C.Change(F);
    try {
      DecodeStrip(F, Strip, static_cast<std::size_t>(C.OutBytes));
      // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test.
      ADD_FAILURE() << C.Label << ": no exception";
    } catch (const EGraphicCompression& E) {
      EXPECT_STREQ(E.what(), C.Expected) << C.Label;
    }
  }
  // The counterpart of "last strip": with just the 4 rows left, 16 * 4 = 64 bytes, the same fields
  // are accepted.
  TTIFFJPEGFields Last = GreyFields(16, 20, 16);
  Last.RowCursor = 16;
  ExpectFlat(DecodeStrip(Last, EncodeStrip(16, 4, 1, 90), 64).Output, 0, 64, 90);
}

// An arithmetic-coded strip of several scans keeps every coefficient: one
// that claims more than its data allow (589 MB from a hundred bytes) is
// refused before libjpeg allocates; a small one decodes.
TEST(TIFFJPEG, ProgressiveArithmeticStripsGetTheMemoryTheirDataAllow) {
  const auto Strip = [](int Width, int Height) {
    return EncodeFlatJPEG(Width, Height, JCS_RGB, {200, 200, 200}, [](jpeg_compress_struct& Info) {
      jpeg_set_colorspace(&Info, JCS_RGB);
      for (int C = 0; C < Info.num_components; ++C)
        Info.comp_info[C].h_samp_factor = Info.comp_info[C].v_samp_factor = 1;
      Info.arith_code = TRUE;
      // libjpeg builds the list of scans from the colour space and the number of components, so
      // this comes after jpeg_set_colorspace.
      jpeg_simple_progression(&Info);
    });
  };
  TTIFFJPEGFields Small = GreyFields(16, 8, 8);
  Small.SampleCount = 3;
  Small.LineBytes = 48;
  ExpectFlat(DecodeStrip(Small, Strip(16, 8), 384).Output, 0, 384, 200);

  TBytes Huge = Strip(8, 8);
  // Looks for the frame header of progressive arithmetic coding, 0xFF 0xCA. Its height starts 5
  // bytes in and its width 7, so the last byte written is I + 8, which the loop's bound keeps
  // inside. 9900 is stored as 0x26, 0xAC.
  for (std::size_t I = 0; I + 8 < Huge.size(); ++I)
    if (Huge[I] == 0xFF && Huge[I + 1] == 0xCA) {
      for (std::size_t K : {I + 5, I + 7}) Huge[K] = 9900 >> 8, Huge[K + 1] = 9900 & 0xFF;
      break;
    }
  // These match the altered header, so the refusal does not come from a different width or height.
  // In whole blocks the frame would hold 9904 * 9904 * 3 coefficients of two bytes.
  TTIFFJPEGFields F = GreyFields(9900, 9900, 9900);
  F.SampleCount = 3;
  F.LineBytes = 3 * 9900;
  try {
    DecodeStrip(F, Huge, F.LineBytes);
    ADD_FAILURE() << "no exception";
  } catch (const EGraphicCompression& E) {
    EXPECT_STREQ(E.what(), gesJPEGStripSize);
  }
}

TEST(TIFFJPEG, AStripEndingEarlyWarnsAndEndsThere) {
  std::vector<std::string> Shown;
  // Stands in for the message box: it records the text and answers OK, so the test never waits for
  // a user.
  TMessageBoxHook Previous = SetMessageBoxHook([&](const std::string& Text, const std::string& Caption) {
    Shown.push_back(Caption + ": " + Text);
    return int(idOK);
  });
  TBytes Whole = EncodeStrip(1024, 64, 1, 90);
  TBytes Cut(Whole.begin(), Whole.end() - 200);  // inside the scan
  TDecodeResult R = DecodeStrip(GreyFields(1024, 64, 64), Cut, 1024 * 64);
  // The hook refers to the local Shown, so the previous one goes back before the first ASSERT,
  // which may leave the test.
  SetMessageBoxHook(Previous);
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown[0], std::string(gesWarning) + ": " + gesJPEGEOI);
  ExpectFlat(R.Output, 0, 1024 * 8, 90);
}

TEST(TIFFJPEG, RowsBeyondTheDatastreamKeepWhatTheyHeld) {
  TDecodeResult R = DecodeStrip(GreyFields(16, 8, 8), EncodeStrip(16, 8, 1, 90), 16 * 10);
  ExpectFlat(R.Output, 0, 128, 90);
  // Ten rows are asked for and the strip has eight; byte 150 lies in the tenth, as 150 / 16 is 9.
  EXPECT_EQ(R.Output[150], Untouched);
}

TEST(TIFFJPEG, CorruptDataRaisesTheLibraryError) {
  TBytes Strip = EncodeStrip(16, 8, 1, 90);
  // 0xFF 0xC4 starts a Huffman table, with 16 counts of codes 5 bytes in. Setting them all to 255
  // claims 4080 codes, far more than the 256 a table can hold.
  for (std::size_t I = 0; I + 1 < Strip.size(); ++I)
    if (Strip[I] == 0xFF && Strip[I + 1] == 0xC4) std::fill_n(Strip.begin() + static_cast<std::ptrdiff_t>(I) + 5, 16, 0xFF);
  try {
    DecodeStrip(GreyFields(16, 8, 8), Strip, 128);
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(std::string(E.what()).rfind("JPEG error #", 0), 0u) << E.what();
  }
}

}  // namespace
