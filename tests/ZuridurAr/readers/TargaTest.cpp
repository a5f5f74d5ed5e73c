/*
 * Tests a TGA reader and writer with small files built byte by byte, against rows, palettes, alpha
 * formats and error texts worked out by hand. THead and File make the input; LoadMessage gives an
 * empty string when a load succeeds and the error text when it fails. The writer tests go the
 * other way: Fill makes a bitmap, Saved turns it into bytes, and these are compared directly or
 * loaded into a second graphic. The tests keep no state between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/Targa.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace {

// The header fields a test sets; the rest of the 18 bytes are 0.
struct THead {
  std::uint8_t IDLength = 0, MapType = 0, ImageType = 2;
  std::uint16_t MapFirst = 0, MapLength = 0;
  std::uint8_t EntrySize = 0;
  std::uint16_t Width = 1, Height = 1;
  // Bit 0x20 means the top row is stored first, bit 0x10 that pixels run right to left, and the
  // low four bits count the alpha bits; 0x38 is all of these with 8 bits of alpha.
  std::uint8_t Depth = 24, Descriptor = 0x20;
};

// Writes the 18 header bytes in file order, words low byte first. Rest must hold the ID field, the
// colour map and the pixels in that order; nothing checks it against the header, which lets a test
// build files that are cut short.
Bytes File(const THead& H, const Bytes& Rest = {}) {
  Bytes B{H.IDLength, H.MapType, H.ImageType};
  PutUInt16LE(B, H.MapFirst);
  PutUInt16LE(B, H.MapLength);
  B.push_back(H.EntrySize);
  PutUInt32LE(B, 0);  // X and Y origin
  PutUInt16LE(B, H.Width);
  PutUInt16LE(B, H.Height);
  B.insert(B.end(), {H.Depth, H.Descriptor});
  B.insert(B.end(), Rest.begin(), Rest.end());
  return B;
}

Bytes Rows(const TBitmap& G, std::size_t BytesPerRow) {
  Bytes All;
  for (int Y = 0; Y < G.Height(); ++Y) {
    Bytes R = RowBytes(G, Y, BytesPerRow);
    All.insert(All.end(), R.begin(), R.end());
  }
  return All;
}

Bytes Saved(TTargaGraphic& G, bool Compressed) {
  TMemoryStream S;
  G.SaveToStream(S, Compressed);
  return S.Data();
}


TEST(Targa, CanLoadLooksAtTheHeaderAndPutsThePositionBack) {
  struct {
    const char* Name;
    THead Head;
    bool Expected;
  } const Cases[] = {
      {"colour-mapped", {.MapType = 1, .ImageType = 1, .EntrySize = 24, .Depth = 8}, true},
      {"run-length grey", {.ImageType = 11, .EntrySize = 16, .Depth = 8}, true},
      {"no image data", {.ImageType = 0, .EntrySize = 15, .Depth = 32}, true},
      {"entry size 0", {.ImageType = 2, .EntrySize = 0, .Depth = 24}, false},
      {"image type 4", {.ImageType = 4, .EntrySize = 24, .Depth = 24}, false},
      {"image type 12", {.ImageType = 12, .EntrySize = 24, .Depth = 24}, false},
      {"colour map type 2", {.MapType = 2, .EntrySize = 24}, false},
      {"pixel depth 12", {.EntrySize = 24, .Depth = 12}, false},
  };
  for (const auto& Case : Cases) {
    Bytes Data = File(Case.Head, {0});
    // Moves the header to offset 1, so a check that read from offset 0, or put the position back
    // to 0 instead of where it was, would fail.
    Data.insert(Data.begin(), 0x55);
    TMemoryStream S(Data);
    S.SetPosition(1);
    EXPECT_EQ(TTargaGraphic::CanLoad(S), Case.Expected) << Case.Name;
    EXPECT_EQ(S.Position(), 1) << Case.Name;
  }
  TMemoryStream HeaderOnly(File({.EntrySize = 24}));
  EXPECT_FALSE(TTargaGraphic::CanLoad(HeaderOnly));
}

TEST(Targa, PropertiesOfTheHeader) {
  // Depths 15 and 16 both report three samples of 5 bits, 15 pixel bits in all, because the
  // sixteenth bit is not counted. An unknown depth such as 7 does not make the call fail: it gives
  // csUnknown with 0 samples and 0 pixel bits.
  struct {
    THead Head;
    TColorScheme Model;
    int SampleBits, SampleCount, PixelBits;
    TCompressionType Compression;
  } const Cases[] = {
      {{.ImageType = 1, .Depth = 8}, csIndexed, 8, 1, 8, ctNone},
      {{.ImageType = 11, .Depth = 8}, csG, 8, 1, 8, ctRLE},
      {{.ImageType = 2, .Depth = 15}, csRGB, 5, 3, 15, ctNone},
      {{.ImageType = 10, .Depth = 16}, csRGB, 5, 3, 15, ctRLE},
      {{.ImageType = 3, .Depth = 16}, csGA, 8, 2, 16, ctNone},
      {{.ImageType = 2, .Depth = 24}, csRGB, 8, 3, 24, ctNone},
      {{.ImageType = 10, .Depth = 32}, csRGBA, 8, 4, 32, ctRLE},
      {{.ImageType = 2, .Depth = 7}, csUnknown, 8, 0, 0, ctNone},
  };
  for (const auto& Case : Cases) {
    TTargaGraphic G;
    THead H = Case.Head;
    // 300 is 0x012C, so the result is right only if both bytes of the field are read.
    H.Width = 300;
    H.Height = 2;
    TMemoryStream S(File(H));
    ASSERT_TRUE(G.ReadImageProperties(S, 0));
    const TImageProperties& P = G.ImageProperties();
    const std::string Label = std::to_string(H.ImageType) + "/" + std::to_string(H.Depth);
    EXPECT_EQ(P.ImageWidth, 300u) << Label;
    EXPECT_EQ(P.ImageHeight, 2u) << Label;
    EXPECT_EQ(P.ColorModel, Case.Model) << Label;
    EXPECT_EQ(P.SampleBits, Case.SampleBits) << Label;
    EXPECT_EQ(P.SampleCount, Case.SampleCount) << Label;
    EXPECT_EQ(P.PixelBits, Case.PixelBits) << Label;
    EXPECT_EQ(P.CompressionKind, Case.Compression) << Label;
  }
}

// Files and the bitmap rows they give, RowBytes bytes of each row from the
// top.
TEST(Targa, RowsAsTheyLandInTheBitmap) {
  const Bytes Map16 = {0x00, 0x7C, 0xE0, 0x03};  // red and green as 5-5-5 words
  // In run-length data the low seven bits of a packet's head plus one give the pixel count, and
  // the top bit marks a run of one repeated pixel. {0x82, 7, 0x00, 9} is three 7s and one raw 9,
  // so rows of two pixels become 7 7 and 7 9. Row order applies to the decoded pixels: 1 2 3 4
  // stored bottom first gives 3 4 above 1 2.
  struct {
    const char* Name;
    Bytes Data;
    TPixelFormat Format;
    std::size_t RowBytes;
    Bytes Expected;
  } const Cases[] = {
      {"bottom first: the first stored row is the bottom one",
       File({.Width = 2, .Height = 2, .Descriptor = 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), pf24bit, 6,
       {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
      {"top first",
       File({.Width = 2, .Height = 2, .Descriptor = 0x20}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), pf24bit, 6,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"right to left", File({.Width = 2, .Height = 1, .Descriptor = 0x30}, {1, 2, 3, 4, 5, 6}), pf24bit, 6,
       {4, 5, 6, 1, 2, 3}},
      {"15 bits: width x 2 bytes a row",
       File({.Width = 3, .Height = 2, .Depth = 15}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), pf15bit, 6,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"the ID field is skipped", File({.IDLength = 3, .Width = 1, .Height = 1}, {9, 9, 9, 1, 2, 3}), pf24bit, 3,
       {1, 2, 3}},
      {"a colour map of 16-bit entries, then the pixels",
       File({.MapType = 1, .ImageType = 1, .MapLength = 2, .EntrySize = 16, .Width = 2, .Depth = 8},
            {0x00, 0x7C, 0xE0, 0x03, 1, 0}),
       pf8bit, 2, {1, 0}},
      {"grey and alpha widen to blue, green, red, alpha",
       File({.ImageType = 3, .Width = 2, .Depth = 16, .Descriptor = 0x28}, {10, 200, 30, 40}), pf32bit, 8,
       {10, 10, 10, 200, 30, 30, 30, 40}},
      {"and right to left",
       File({.ImageType = 3, .Width = 2, .Depth = 16, .Descriptor = 0x38}, {10, 200, 30, 40}), pf32bit, 8,
       {30, 30, 30, 40, 10, 10, 10, 200}},
      {"a run crossing the end of a row goes on in the next",
       File({.ImageType = 11, .Width = 2, .Height = 2, .Depth = 8, .Descriptor = 0x20}, {0x82, 7, 0x00, 9}), pf8bit,
       2, {7, 7, 7, 9}},
      {"so does a raw packet, bottom first",
       File({.ImageType = 11, .Width = 2, .Height = 2, .Depth = 8, .Descriptor = 0}, {0x02, 1, 2, 3, 0x00, 4}),
       pf8bit, 2, {3, 4, 1, 2}},
      {"runs of 32-bit pixels, right to left",
       File({.ImageType = 10, .Width = 3, .Height = 1, .Depth = 32, .Descriptor = 0x38},
            {0x81, 1, 2, 3, 4, 0x00, 5, 6, 7, 8}),
       pf32bit, 12, {5, 6, 7, 8, 1, 2, 3, 4, 1, 2, 3, 4}},
      {"a run-length file cut short: rows past the data stay 0",
       File({.ImageType = 10, .Width = 2, .Height = 2, .Depth = 24, .Descriptor = 0x20}, {0x80, 1, 2, 3, 0x01, 4}),
       pf24bit, 6, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a packet beyond the last row is dropped",
       File({.ImageType = 9, .Width = 1, .Height = 2, .Depth = 8}, {0x85, 7}), pf8bit, 1, {7, 7}},
  };
  for (const auto& Case : Cases) {
    TTargaGraphic G;
    ASSERT_EQ(LoadMessage(G, Case.Data), "") << Case.Name;
    EXPECT_EQ(G.PixelFormat(), Case.Format) << Case.Name;
    EXPECT_EQ(Rows(G, Case.RowBytes), Case.Expected) << Case.Name;
  }
}

TEST(Targa, Palettes) {
  // Files store blue first and TPaletteEntry lists red first, so 1 2 3 becomes {3, 2, 1, 0}. In
  // the 15-bit case 0x21 0x04 is the word 0x0421, level 1 in all three colours, which widens to 1
  // << 3 | 1 >> 2 = 8.
  struct {
    const char* Name;
    Bytes Data;
    std::vector<TPaletteEntry> Expected;  // the first entries
  } const Cases[] = {
      {"24-bit entries are blue, green, red",
       File({.MapType = 1, .ImageType = 1, .MapLength = 2, .EntrySize = 24, .Depth = 8}, {1, 2, 3, 4, 5, 6, 0}),
       {{3, 2, 1, 0}, {6, 5, 4, 0}}},
      {"32-bit entries drop their alpha",
       File({.MapType = 1, .ImageType = 9, .MapLength = 1, .EntrySize = 32, .Depth = 8}, {1, 2, 3, 4, 0x80, 0}),
       {{3, 2, 1, 0}, {0, 0, 0, 0}}},
      {"15-bit entries widen their 5-bit levels as 15-bit pixels do",
       File({.MapType = 1, .ImageType = 1, .MapLength = 2, .EntrySize = 15, .Depth = 8}, {0xFF, 0xFF, 0x21, 0x04, 0}),
       {{255, 255, 255, 0}, {8, 8, 8, 0}}},
      {"entries start at the first entry index",
       File({.MapType = 1, .ImageType = 1, .MapFirst = 2, .MapLength = 1, .EntrySize = 24, .Depth = 8}, {1, 2, 3, 2}),
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {3, 2, 1, 0}}},
      {"a grey file skips its colour map for a grey ramp",
       File({.MapType = 1, .ImageType = 3, .MapLength = 2, .EntrySize = 24, .Depth = 8}, {9, 9, 9, 9, 9, 9, 0}),
       {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}}},
  };
  for (const auto& Case : Cases) {
    TTargaGraphic G;
    ASSERT_EQ(LoadMessage(G, Case.Data), "") << Case.Name;
    std::vector<TPaletteEntry> Table = G.ColorTable();
    EXPECT_EQ(std::vector<TPaletteEntry>(Table.begin(), Table.begin() + Case.Expected.size()), Case.Expected)
        << Case.Name;
  }
  // A true-colour picture keeps its colour map as its palette.
  TTargaGraphic G;
  // The bytes 1 2 3 are the one map entry and 4 5 6 the one pixel; a reader that did not step over
  // the map would show 1 2 3 as the picture.
  ASSERT_EQ(LoadMessage(G, File({.MapType = 1, .MapLength = 1, .EntrySize = 24}, {1, 2, 3, 4, 5, 6})), "");
  ASSERT_TRUE(G.Palette());
  EXPECT_EQ(G.Palette()->Entries[0], (TPaletteEntry{3, 2, 1, 0}));
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{4, 5, 6}));
}

// The descriptor's alpha bits decide; where it counts none the alpha bytes
// do: all 0 is padding, all 255 needs no alpha.
TEST(Targa, AlphaOf32BitPictures) {
  // The low four bits are 8 in 0x28, which keeps the alpha even if it is 0 throughout. In 0x20
  // they are 0 and the picture is judged as a whole: {0, 255} is neither all 0 nor all 255, so it
  // counts as alpha, and so does a constant 40.
  struct {
    std::uint8_t Descriptor;
    Bytes Alphas;
    TAlphaFormat Expected;
  } const Cases[] = {
      {0x28, {0, 0}, afDefined},    {0x28, {255, 255}, afDefined}, {0x20, {0, 0}, afIgnored},
      {0x20, {255, 255}, afIgnored}, {0x20, {0, 255}, afDefined},  {0x20, {40, 40}, afDefined},
  };
  for (const auto& Case : Cases) {
    TTargaGraphic G;
    const Bytes Pixels = {1, 2, 3, Case.Alphas[0], 4, 5, 6, Case.Alphas[1]};
    ASSERT_EQ(LoadMessage(G, File({.Width = 2, .Depth = 32, .Descriptor = Case.Descriptor}, Pixels)), "");
    EXPECT_EQ(G.AlphaFormat(), Case.Expected) << int(Case.Descriptor) << " " << int(Case.Alphas[0]);
    // The stored fourth bytes stay as they were in the file, even where the alpha is ignored.
    EXPECT_EQ(RowBytes(G, 0, 8), Pixels);
  }
  TTargaGraphic Grey;
  ASSERT_EQ(LoadMessage(Grey, File({.ImageType = 3, .Depth = 16, .Descriptor = 0x20}, {7, 0})), "");
  EXPECT_EQ(Grey.AlphaFormat(), afIgnored);
}

TEST(Targa, BadFilesEndInTheirErrors) {
  const std::string PlatformReadError = "Erreur de lecture du flux.";
  // Plain pixels must be complete: 2 x 2 x 3 is 12 bytes, so 11 are refused. Run-length data is
  // held to an upper bound: 1000 bytes make at most 250 runs of 4 bytes, 32000 pixels, far below
  // 65535 x 65535 = 4294836225, a product that does not fit a signed 32-bit integer.
  struct {
    const char* Name;
    Bytes Data;
    std::string Message;
  } const Cases[] = {
      {"a header cut short", Bytes(17, 0), PlatformReadError},
      {"an ID field cut short", File({.IDLength = 5}, {1, 2}), PlatformReadError},
      {"a colour map cut short", File({.MapType = 1, .ImageType = 1, .MapLength = 2, .EntrySize = 24, .Depth = 8}, {1}),
       PlatformReadError},
      {"plain pixels one byte short", File({.Width = 2, .Height = 2}, Bytes(11, 0)), TooShort("TGA", 2, 2)},
      {"more pixels than run-length packets of 128 could give",
       File({.ImageType = 10, .Width = 65535, .Height = 65535, .Depth = 24}, Bytes(1000, 0x7F)),
       TooShort("TGA", 65535, 65535)},
      // Types without pixel data have nothing to fill a picture with.
      {"no image data", File({.ImageType = 0, .Width = 3, .Height = 2, .Depth = 8}), TooShort("TGA", 3, 2)},
      {"an undefined image type", File({.ImageType = 5, .Width = 3, .Height = 2, .Depth = 8}, Bytes(6, 0)),
       TooShort("TGA", 3, 2)},
      {"an unknown pixel depth", File({.Depth = 12}, Bytes(4, 0)), gesInvalidPixelDepth},
      {"indices into a map of 8-bit entries",
       File({.MapType = 1, .ImageType = 1, .MapLength = 2, .EntrySize = 8, .Depth = 8}, {1, 2, 0}),
       "Ne peux pas charger l'image. La palette du fichier TGA est invalide."},
  };
  for (const auto& Case : Cases) {
    TTargaGraphic G;
    EXPECT_EQ(LoadMessage(G, Case.Data), Case.Message) << Case.Name;
  }
  // Run-length data as short as 128-pixel runs allow is accepted.
  TTargaGraphic G;
  // 0xFF with its colour takes 4 bytes and gives 128 pixels, so these 8 bytes reach exactly 256;
  // the next load asks for 257.
  ASSERT_EQ(LoadMessage(G, File({.ImageType = 10, .Width = 256, .Height = 1}, {0xFF, 1, 2, 3, 0xFF, 4, 5, 6})), "");
  EXPECT_EQ(RowBytes(G, 0, 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(LoadMessage(G, File({.ImageType = 10, .Width = 257, .Height = 1}, {0xFF, 1, 2, 3, 0xFF, 4, 5, 6})),
            TooShort("TGA", 257, 1));
}

// Packets that claim more than the data holds, or more than the picture
// needs, stay inside every buffer (the address sanitizer watches).
TEST(Targa, HostilePacketsStayInBounds) {
  // These files pass the length check and so reach the decoder: six bytes of 0xFF are three runs,
  // 384 pixels for the 381 of 127 x 3. The first file has a raw packet that claims 128 pixels and
  // brings two; the second has a run of 128 for a picture of one pixel.
  const Bytes Cases[] = {
      File({.ImageType = 10, .Width = 3, .Height = 2, .Depth = 24}, {0x7F, 1, 2, 3, 4, 5, 6}),
      File({.ImageType = 10, .Width = 1, .Height = 1, .Depth = 32}, {0xFF, 1, 2, 3, 4, 0x7F, 9, 9, 9, 9, 9, 9, 9, 9}),
      File({.ImageType = 9, .Width = 127, .Height = 3, .Depth = 8}, Bytes(6, 0xFF)),
      File({.ImageType = 11, .Width = 5, .Height = 9, .Depth = 16, .Descriptor = 0x10},
           {0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}),
      File({.ImageType = 10, .Width = 200, .Height = 3, .Depth = 15}, Bytes(15, 0x7F)),
  };
  for (const Bytes& Data : Cases) {
    TTargaGraphic G;
    EXPECT_EQ(LoadMessage(G, Data), "");
  }
}

TEST(Targa, TheStreamIsLeftAfterThePixels) {
  const Bytes Footer = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N'};
  for (const Bytes& Pixels : {Bytes{0x81, 1, 2, 3, 0x00, 4, 5, 6}, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
    // The packets take 8 bytes and the plain pixels 9, which picks the image type. Both make three
    // pixels, as 0x81 repeats 1 2 3 twice.
    Bytes Data = File({.ImageType = std::uint8_t(Pixels.size() == 8 ? 10 : 2), .Width = 3}, Pixels);
    Data.insert(Data.end(), Footer.begin(), Footer.end());
    TMemoryStream S(Data);
    TTargaGraphic G;
    G.LoadFromStream(S);
    // The position must be that of the first footer byte, 18 + 8 = 26 or 18 + 9 = 27, so a caller
    // can read on from there.
    EXPECT_EQ(S.Position(), static_cast<std::int64_t>(Data.size() - Footer.size()));
  }
}

TEST(Targa, LoadAnnouncesItsStagesAndRows) {
  TTargaGraphic G;
  std::vector<std::string> Events;
  G.OnProgress = [&](TGraphic*, TProgressStage Stage, std::uint8_t Percent, bool, const TRect& R,
                     const std::string& Msg) {
    Events.push_back(std::to_string(Stage) + " " + std::to_string(Percent) + " " + std::to_string(R.Top) + " " + Msg);
  };
  ASSERT_EQ(LoadMessage(G, File({.ImageType = 11, .Width = 1, .Height = 2, .Depth = 8}, {0x81, 5})), "");
  // The preparing stage opens and closes without rows. In the transfer a row reports the share
  // done before it, 0 percent for row 0 and 1 of 2, 50 percent, for row 1. The closing call has
  // the height, 2, as its top.
  EXPECT_EQ(Events, (std::vector<std::string>{"0 0 0 Prepare...", "2 0 0 ", "0 0 0 Transfere...", "1 0 0 ",
                                              "1 50 1 ", "2 0 2 "}));
}

// ---------------------------------------------------------------------------
// Writer

// A bitmap of the format with a pattern in every row byte.
void Fill(TTargaGraphic& G, TPixelFormat Format, int Width, int Height) {
  G.SetPixelFormat(Format);
  G.SetSize(Width, Height);
  // Three neighbouring bytes share a value, which gives 8-bit rows some runs, and the next three
  // differ by 37. Row 0 starts 0 0 0 37 37 37; row 1 starts with 7 x 37 = 259, cut to 3.
  for (int Y = 0; Y < Height; ++Y)
    for (std::size_t X = 0; X < G.RowBytes(); ++X) G.ScanLine(Y)[X] = static_cast<std::uint8_t>((X / 3 + Y * 7) * 37);
}

TEST(TargaWriter, HeaderBytesOfAnEightBitFile) {
  TTargaGraphic G;
  Fill(G, pf8bit, 5, 3);
  TLogPalette Log{};
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = 256;
  for (int I = 0; I < 256; ++I) Log.palPalEntry[I] = {std::uint8_t(I), std::uint8_t(255 - I), std::uint8_t(I / 2), 0};
  G.SetPalette(CreatePalette(Log));
  const Bytes File = Saved(G, true);
  // The header and 256 map entries of 3 bytes must be there before the offsets below are read.
  ASSERT_GT(File.size(), 18u + 768u);
  EXPECT_EQ(File[1], 1);
  EXPECT_EQ(File[2], 9);
  EXPECT_EQ(Bytes(File.begin() + 5, File.begin() + 8), (Bytes{0x00, 0x01, 0x18}));
  EXPECT_EQ(File[16], 8);
  EXPECT_EQ(File[17], 0x20);
  // Entry 200 has red 200, green 255 - 200 = 55 and blue 200 / 2 = 100, and is stored blue first.
  EXPECT_EQ(Bytes(File.begin() + 18 + 3 * 200, File.begin() + 18 + 3 * 201), (Bytes{100, 55, 200}));

  TTargaGraphic Back;
  ASSERT_EQ(LoadMessage(Back, File), "");
  EXPECT_EQ(Back.PixelFormat(), pf8bit);
  EXPECT_EQ(Rows(Back, 5), Rows(G, 5));
  EXPECT_EQ(Back.ColorTable(), G.ColorTable());
}

TEST(TargaWriter, ATwentyFourBitRowUncompressed) {
  TTargaGraphic G;
  Fill(G, pf24bit, 3, 1);
  const Bytes File = Saved(G, false);
  ASSERT_EQ(File.size(), 18u + 9u);
  EXPECT_EQ(File[2], 2);
  EXPECT_EQ(File[16], 24);
  EXPECT_EQ(Bytes(File.begin() + 18, File.end()), RowBytes(G, 0, 9));
}

// Every format comes back with the same colours, compressed or not:
// widened to 8 bits, 5-6-5 cut to 5-5-5, a fourth byte that is not alpha
// written as 255.
TEST(TargaWriter, RoundTrips) {
  struct {
    TPixelFormat Format;
    TAlphaFormat Alpha;
    TPixelFormat Back;
    int Depth;
  } const Cases[] = {
      {pf1bit, afIgnored, pf8bit, 8},    {pf4bit, afIgnored, pf8bit, 8},      {pf8bit, afIgnored, pf8bit, 8},
      {pf15bit, afIgnored, pf15bit, 16}, {pf16bit, afIgnored, pf15bit, 16},   {pf24bit, afIgnored, pf24bit, 24},
      {pf32bit, afDefined, pf32bit, 32}, {pf32bit, afIgnored, pf32bit, 32},   {pfDevice, afIgnored, pf32bit, 32},
  };
  for (const auto& Case : Cases) {
    for (bool Compressed : {true, false}) {
      const std::string Label = std::to_string(Case.Format) + (Compressed ? " compressed" : " plain");
      TTargaGraphic G;
      // A width of 45 makes a 1-bit row end inside its sixth byte and a 4-bit row halfway through
      // its twenty-third, so partly used bytes are covered.
      Fill(G, Case.Format, 45, 4);
      G.SetAlphaFormat(Case.Alpha);
      const Bytes File = Saved(G, Compressed);
      EXPECT_EQ(File[16], Case.Depth) << Label;
      // Only defined alpha sets the count to 8. Otherwise the count is 0 and the fourth bytes are
      // 255, which the reader takes as no alpha, so afIgnored comes back too.
      EXPECT_EQ(File[17], Case.Alpha == afDefined ? 0x28 : 0x20) << Label;
      TTargaGraphic Back;
      ASSERT_EQ(LoadMessage(Back, File), "") << Label;
      EXPECT_EQ(Back.PixelFormat(), Case.Back) << Label;
      EXPECT_EQ(Back.AlphaFormat(), Case.Alpha) << Label;
      for (int Y = 0; Y < G.Height(); ++Y) {
        // Stored rows differ where the format changes, such as 4 bits to 8, so both sides are
        // expanded to four bytes a pixel, 180 a row.
        std::vector<std::uint8_t> Ours(4 * 45), Theirs(4 * 45);
        G.ReadRGBA(Y, Ours.data());
        Back.ReadRGBA(Y, Theirs.data());
        // The file keeps 5 of the 6 green bits. A green of 150 becomes 150 & 0xF8 = 144, and its
        // top three bits, 150 >> 5 = 4, fill the low end, which gives 148. Red and blue have 5
        // bits on both sides.
        if (Case.Format == pf16bit)  // green as its top 5 bits widen
          for (std::size_t I = 1; I < Ours.size(); I += 4)
            Ours[I] = static_cast<std::uint8_t>((Ours[I] & 0xF8) | (Ours[I] >> 5));
        EXPECT_EQ(Ours, Theirs) << Label << " row " << Y;
      }
    }
  }
}

TEST(TargaWriter, EmptyAndOversizedBitmaps) {
  TTargaGraphic Empty;
  Empty.SetPixelFormat(pf24bit);
  // A width of 0 saves nothing at all, not even a header.
  Empty.SetSize(0, 7);
  EXPECT_TRUE(Saved(Empty, true).empty());

  TTargaGraphic Wide;
  Wide.SetPixelFormat(pf8bit);
  // The width field has 16 bits, so 65536 would be stored as 0; the save must throw instead.
  Wide.SetSize(65536, 1);
  TMemoryStream S;
  EXPECT_THROW(Wide.SaveToStream(S), EInvalidGraphic);
}

}  // namespace
