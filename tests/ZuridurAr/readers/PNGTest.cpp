/*
 * Builds small PNG files in memory and checks what TPNGGraphic makes of them: header properties,
 * pixel rows, palettes, alpha, progress calls and error texts. Pixel data usually take one path:
 * raw rows with their filter bytes go through Deflate into an IDAT chunk, File joins the chunks
 * behind the signature, and LoadMessage loads the result and returns the error text, empty on
 * success. Expected rows are written in the bitmap's byte order, blue before red. Chunk computes
 * real CRCs, so a test that wants a damaged chunk has to alter its bytes afterwards.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/PNG.h"
#include "platform/PictureFiles.h"

namespace {

const Bytes Signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void Append(Bytes& Out, const Bytes& More) { Out.insert(Out.end(), More.begin(), More.end()); }

// The cast keeps the low eight bits of each shifted value, so 0x01020304 is appended as 1, 2, 3,
// 4, the big-endian order PNG uses for lengths, sizes and CRCs.
void PutUInt32BE(Bytes& Out, std::uint32_t V) {
  for (int Shift = 24; Shift >= 0; Shift -= 8) Out.push_back(static_cast<std::uint8_t>(V >> Shift));
}

// A chunk with its length and CRC.
Bytes Chunk(const std::string& Type, const Bytes& Data = {}) {
  Bytes Out;
  // The length counts the data alone: an empty chunk stores 0 here and still takes 12 bytes, four
  // each for length, type and CRC.
  PutUInt32BE(Out, static_cast<std::uint32_t>(Data.size()));
  // Type and data are joined first because the CRC covers both of them, but not the length in
  // front.
  Bytes Body(Type.begin(), Type.end());
  Append(Body, Data);
  Append(Out, Body);
  PutUInt32BE(Out, static_cast<std::uint32_t>(crc32(0, Body.data(), static_cast<uInt>(Body.size()))));
  return Out;
}

Bytes IHDR(std::uint32_t Width, std::uint32_t Height, std::uint8_t Depth, std::uint8_t ColorType,
           std::uint8_t Interlace = 0) {
  Bytes Data;
  PutUInt32BE(Data, Width);
  PutUInt32BE(Data, Height);
  // Five single bytes bring the header to the 13 that PNG prescribes; the two fixed zeros are the
  // compression and filter methods.
  Append(Data, {Depth, ColorType, 0, 0, Interlace});
  return Chunk("IHDR", Data);
}

Bytes Deflate(const Bytes& Raw) {
  // compress takes the room for its output in Size and replaces it with the count of bytes
  // written. The buffer therefore starts at the worst case and is cut afterwards; without the cut,
  // unused zeros would follow the stream into the IDAT chunk.
  uLongf Size = compressBound(static_cast<uLong>(Raw.size()));
  Bytes Out(Size);
  compress(Out.data(), &Size, Raw.data(), static_cast<uLong>(Raw.size()));
  Out.resize(Size);
  return Out;
}

// The chunk holds the gamma times 100000, so 45455 stands for 0.45455 and 100000 for 1.0.
Bytes Gamma(std::uint32_t Value) {
  Bytes Data;
  PutUInt32BE(Data, Value);
  return Chunk("gAMA", Data);
}

// Signature, the chunks, IEND.
Bytes File(std::initializer_list<Bytes> Chunks) {
  Bytes Out = Signature;
  for (const Bytes& C : Chunks) Append(Out, C);
  Append(Out, Chunk("IEND"));
  return Out;
}

// A 3 x 2 RGB image, row 0 filtered with Sub, row 1 with Up.
const Bytes RGBRows{1, 10, 20, 30, 5, 5, 5, 250, 10, 10, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// RGBRows undone, in blue, green, red order. Sub adds the pixel to the left: red runs 10, 10 + 5 =
// 15, 15 + 250 = 265, which wraps to 9. Up then adds 1 to every byte of row 0, giving 31, 21, 11
// and so on.
const Bytes RGBPixels0{30, 20, 10, 35, 25, 15, 45, 35, 9}, RGBPixels1{31, 21, 11, 36, 26, 16, 46, 36, 10};

TEST(PNG, CanLoadNeedsMoreThanTheSignature) {
  EXPECT_FALSE(Recognises<TPNGGraphic>(Signature));
  Bytes Nine = Signature;
  Nine.push_back(0);
  EXPECT_TRUE(Recognises<TPNGGraphic>(Nine));
}

// The properties come from the header and the gAMA chunk, so these files need no image data.
// Colour type 5 does not exist in PNG: it still reads successfully, but as csUnknown with one
// sample.
TEST(PNG, PropertiesOfTheHeader) {
  struct {
    std::uint8_t ColorType, Depth;
    TColorScheme Model;
    int SampleCount;
  } const Cases[] = {{0, 16, csG, 1}, {2, 8, csRGB, 3}, {3, 4, csIndexed, 1}, {4, 8, csGA, 1}, {6, 16, csRGBA, 4},
                     {5, 8, csUnknown, 1}};
  for (const auto& Case : Cases) {
    TPNGGraphic G;
    // The text chunk in front shows that the search for gAMA passes over other chunks, and the
    // second gAMA has another value so that taking the last one would show.
    TMemoryStream S(File({IHDR(7, 3, Case.Depth, Case.ColorType, 2), Chunk("tEXt", {1}), Gamma(45455), Gamma(100000)}));
    ASSERT_TRUE(G.ReadImageProperties(S, 0));
    const TImageProperties& P = G.ImageProperties();
    EXPECT_EQ(P.ImageWidth, 7u);
    EXPECT_EQ(P.ImageHeight, 3u);
    EXPECT_EQ(P.ColorModel, Case.Model);
    EXPECT_EQ(P.SampleCount, Case.SampleCount);
    EXPECT_EQ(P.PixelBits, Case.SampleCount * Case.Depth);
    EXPECT_EQ(P.CompressionKind, ctLZ77);
    EXPECT_TRUE(P.IsInterlaced);  // interlace method 2
    EXPECT_TRUE(P.ImageOptions.Contains(ioBigEndian));
    EXPECT_FLOAT_EQ(P.StoredGamma, 0.45455f) << "the first gAMA chunk";
  }
  // Without a gAMA chunk the stored gamma is 1.0, not the value of an earlier read or zero.
  TPNGGraphic G;
  TMemoryStream NoGamma(File({IHDR(7, 3, 8, 0)}));
  ASSERT_TRUE(G.ReadImageProperties(NoGamma, 0));
  EXPECT_EQ(G.ImageProperties().StoredGamma, 1.0f);
  // Refused headers: a width of zero, a height of zero, a first chunk that is not IHDR, and an
  // IHDR of 12 bytes instead of 13.
  for (const Bytes& Bad : {File({IHDR(0, 3, 8, 0)}), File({IHDR(3, 0, 8, 0)}), File({Chunk("gAMA", {0, 0, 0, 1})}),
                           File({Chunk("IHDR", Bytes(12))})}) {
    TMemoryStream S(Bad);
    EXPECT_FALSE(G.ReadImageProperties(S, 0));
  }
}

TEST(PNG, FiltersAreUndoneAgainstThePreviousRow) {
  TPNGGraphic G;
  ASSERT_EQ(LoadMessage(G, File({IHDR(3, 2, 8, 2), Chunk("IDAT", Deflate(RGBRows))})), "");
  EXPECT_EQ(G.PixelFormat(), pf24bit);
  EXPECT_EQ(RowBytes(G, 0, 9), RGBPixels0);
  EXPECT_EQ(RowBytes(G, 1, 9), RGBPixels1);
}

// Row is both source and target, so the filters are undone in place, with two bytes to a pixel.
// The first two bytes have no left neighbour, which counts as zero: Sub leaves 10 and 20 and turns
// 30 into 30 + 10 = 40. Unknown filters such as 5 and 255 leave the row as it was.
TEST(PNG, ApplyFilter) {
  const Bytes Above{200, 100, 205, 80};
  struct {
    std::uint8_t Filter;
    Bytes Expected;
  } const Cases[] = {
      {0, {10, 20, 30, 40}},
      {1, {10, 20, 40, 60}},
      {2, {210, 120, 235, 120}},
      // (left + up) / 2 without overflow: 30 + (110 + 205) / 2.
      {3, {110, 70, 187, 115}},
      // Paeth: the first pixel has only the byte above; then left (210), then upper-left (100).
      {4, {210, 120, 240, 140}},
      {5, {10, 20, 30, 40}},
      {255, {10, 20, 30, 40}},
  };
  // The row is rebuilt for each case because the call before has overwritten it.
  for (const auto& Case : Cases) {
    Bytes Row{10, 20, 30, 40};
    TPNGGraphic::ApplyFilter(Case.Filter, Row.data(), Above.data(), Row.data(), 2, Row.size());
    EXPECT_EQ(Row, Case.Expected) << "filter " << int(Case.Filter);
  }
}

TEST(PNG, GreyDepthsAndTheirPalettes) {
  TPNGGraphic G;
  // 2 bits: a 4-bit bitmap, levels 0..3 written as 0, 5, 10, 15 of a 16-level ramp.
  ASSERT_EQ(LoadMessage(G, File({IHDR(4, 1, 2, 0), Chunk("IDAT", Deflate({0, 0x1B}))})), "");
  // 0x1B holds the two-bit values 0, 1, 2, 3. Multiplied by 5 they become the nibbles 0, 5, 10,
  // 15, and entry 5 of the ramp is 5 x 17 = 85.
  EXPECT_EQ(G.PixelFormat(), pf4bit);
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{0x05, 0xAF}));
  EXPECT_EQ(G.ColorTable()[5], (TPaletteEntry{85, 85, 85, 0}));
  // 16 bits: an 8-bit bitmap, x * 255 div 65535.
  ASSERT_EQ(LoadMessage(G, File({IHDR(2, 1, 16, 0), Chunk("IDAT", Deflate({0, 0xFF, 0xFE, 0x01, 0x01}))})), "");
  EXPECT_EQ(G.PixelFormat(), pf8bit);
  // 0xFFFE gives 254.99..., cut to 254 where rounding would give 255; 0x0101 is 257, and 257 x 255
  // is exactly 65535, hence 1.
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{254, 1}));
}

// RGBA returns red first, so the samples appear in file order here, although the bitmap keeps blue
// first.
TEST(PNG, RGBAImagesShowTheirAlpha) {
  TPNGGraphic G;
  ASSERT_EQ(LoadMessage(G, File({IHDR(1, 1, 8, 6), Chunk("IDAT", Deflate({0, 1, 2, 3, 4}))})), "");
  EXPECT_EQ(G.PixelFormat(), pf32bit);
  EXPECT_EQ(G.AlphaFormat(), afDefined);
  EXPECT_EQ(RGBA(G, 0, 0), (std::vector<unsigned>{1, 2, 3, 4}));
}

// Transparency by a tRNS colour is decided on the samples as stored, before
// the 16-bit reduction and gamma: neighbours of the key that only become
// equal to it on the way to the screen stay opaque, and key pixels that gamma
// moves stay transparent. The colours are those of the same picture without
// tRNS.
TEST(PNG, TransparencyKeysCompareTheStoredSamples) {
  // Alpha has one value for each pixel, 0 where the stored sample equals the key. In the case of
  // the wide key, 0x1F is cut to the four bits of the depth, 15, and so matches the second nibble
  // of 0xEF. The samples 0x1234 and 0x1235 both reduce to 18, yet only the first is transparent.
  struct {
    const char* Name;
    std::uint8_t Depth, ColorType;
    std::uint32_t Gamma;  // 0: no gAMA chunk
    Bytes Key;            // tRNS data
    std::uint32_t Width;
    Bytes Row;            // one row as stored, without its filter byte
    std::vector<unsigned> Alpha;
  } const Cases[] = {
      {"1-bit grey, key 1", 1, 0, 0, {0, 1}, 3, {0x40}, {255, 0, 255}},
      {"1-bit grey with gamma", 1, 0, 100000, {0, 0}, 2, {0x40}, {0, 255}},
      {"2-bit grey with gamma", 2, 0, 100000, {0, 2}, 4, {0x1B}, {255, 255, 0, 255}},
      {"4-bit grey with gamma, key 14", 4, 0, 100000, {0, 14}, 2, {0xEF}, {0, 255}},
      {"4-bit grey, key wider than the depth", 4, 0, 0, {0, 0x1F}, 2, {0xEF}, {255, 0}},
      {"8-bit grey with gamma, key 254", 8, 0, 100000, {0, 254}, 3, {254, 255, 253}, {0, 255, 255}},
      {"8-bit grey with gamma, key 3", 8, 0, 45455, {0, 3}, 2, {2, 3}, {255, 0}},
      {"16-bit grey, key 0x1234", 16, 0, 0, {0x12, 0x34}, 3, {0x12, 0x34, 0x12, 0x35, 0x12, 0x33}, {0, 255, 255}},
      {"16-bit grey with gamma, key 0xFFFF", 16, 0, 100000, {0xFF, 0xFF}, 2, {0xFE, 0xFE, 0xFF, 0xFF}, {255, 0}},
      {"8-bit RGB with gamma", 8, 2, 100000, {0, 255, 0, 0, 0, 255}, 3, {255, 0, 255, 254, 0, 254, 255, 0, 254},
       {0, 255, 255}},
      {"16-bit RGB, key differs in the low byte", 16, 2, 0, {0xFF, 0xFF, 0, 0, 0, 1}, 2,
       {0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 1}, {255, 0}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The leading zero is the row's filter byte, type None, so the samples in Row reach the
    // comparison unchanged.
    Bytes Raw{0};
    Append(Raw, Case.Row);
    const Bytes Head = IHDR(Case.Width, 1, Case.Depth, Case.ColorType);
    // The text chunk fills the place of a missing gAMA, which keeps the chunk list the same shape
    // in both kinds of case.
    const Bytes GammaChunk = Case.Gamma ? Gamma(Case.Gamma) : Chunk("tEXt", {'x', 0});
    TPNGGraphic Keyed, Plain;
    ASSERT_EQ(LoadMessage(Keyed, File({Head, GammaChunk, Chunk("tRNS", Case.Key), Chunk("IDAT", Deflate(Raw))})), "");
    ASSERT_EQ(LoadMessage(Plain, File({Head, GammaChunk, Chunk("IDAT", Deflate(Raw))})), "");
    EXPECT_EQ(Keyed.PixelFormat(), pf32bit);
    EXPECT_EQ(Keyed.AlphaFormat(), afDefined);
    for (std::uint32_t X = 0; X < Case.Width; ++X) {
      // The colours come from the picture without a key and only the alpha is replaced. A key that
      // changed a colour as well, or was compared after gamma, would fail here.
      std::vector<unsigned> Expected = RGBA(Plain, int(X), 0);
      Expected[3] = Case.Alpha[X];
      EXPECT_EQ(RGBA(Keyed, int(X), 0), Expected) << "pixel " << X;
    }
  }
}

// Each Adam7 pass writes its own columns with their own alpha.
TEST(PNG, TransparencyKeyOfAnInterlacedPicture) {
  // 3 x 2, 8-bit grey, key 7: passes 1 (0,0), 4 (2,0), 6 (1,0) and 7 (row 1).
  const Bytes Raw{0, 7, 0, 9, 0, 7, 0, 1, 7, 7};
  // Raw has four filter bytes, one for each row of a pass, and six pixels. Passes 2, 3 and 5 start
  // beyond this picture's last column or row, so they have no bytes at all, not even a filter
  // byte.
  TPNGGraphic G;
  ASSERT_EQ(LoadMessage(G, File({IHDR(3, 2, 8, 0, 1), Chunk("tRNS", {0, 7}), Chunk("IDAT", Deflate(Raw))})), "");
  // Indexed by row, column, then grey and alpha.
  const unsigned Expected[2][3][2] = {{{7, 0}, {7, 0}, {9, 255}}, {{1, 255}, {7, 0}, {7, 0}}};
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X)
      EXPECT_EQ(RGBA(G, X, Y), (std::vector<unsigned>{Expected[Y][X][0], Expected[Y][X][0], Expected[Y][X][0],
                                                       Expected[Y][X][1]}))
          << X << ", " << Y;
}

TEST(PNG, InterlacedImages) {
  // 1 x 3: passes 1 (row 0), 5 (row 2) and 7 (row 1) hold the pixels; the
  // others start at column 1 or more and are absent.
  TPNGGraphic G;
  // The second and third rows use filter 2, Up. Were the last row of the pass before still taken
  // as the row above, row 2 would come out as 10 + 20 = 30 instead of 20.
  ASSERT_EQ(LoadMessage(G, File({IHDR(1, 3, 8, 0, 1), Chunk("IDAT", Deflate({0, 10, 2, 20, 2, 30}))})), "");
  EXPECT_EQ(G.ScanLine(0)[0], 10);
  EXPECT_EQ(G.ScanLine(1)[0], 30);
  EXPECT_EQ(G.ScanLine(2)[0], 20) << "the first row of each pass is filtered against zeros";
  // Interlace method 2 counts as interlaced but is read row after row.
  ASSERT_EQ(LoadMessage(G, File({IHDR(3, 2, 8, 2, 2), Chunk("IDAT", Deflate(RGBRows))})), "");
  // The rows are the same as in the plain RGB test. Treating method 2 as Adam7 would scatter them
  // over the passes.
  EXPECT_EQ(RowBytes(G, 1, 9), RGBPixels1);
}

TEST(PNG, ImageDataOverChunks) {
  const Bytes Packed = Deflate(RGBRows);
  // The cut after five bytes falls inside the zlib stream, so it decodes only if inflation carries
  // on from one chunk to the next.
  const Bytes Head(Packed.begin(), Packed.begin() + 5), Tail(Packed.begin() + 5, Packed.end());
  TPNGGraphic G;
  // Empty and lower-case chunks take part; a chunk after the run is skipped.
  ASSERT_EQ(LoadMessage(G, File({IHDR(3, 2, 8, 2), Chunk("IDAT"), Chunk("IDAT", Head), Chunk("idat"), Chunk("IdAT", Tail),
                                 Chunk("tEXt", {65})})),
            "");
  EXPECT_EQ(RowBytes(G, 1, 9), RGBPixels1);
  // Bytes after the last row that the zlib stream never reaches go unnoticed.
  const Bytes Body(Packed.begin(), Packed.end() - 4);
  // The four bytes cut off are the stream's Adler-32 checksum, and seven unrelated bytes stand in
  // its place. Both rows are complete before that point, so the load still succeeds.
  ASSERT_EQ(LoadMessage(G, File({IHDR(3, 2, 8, 2), Chunk("IDAT", Body), Chunk("IDAT", {1, 2, 3, 4, 5, 6, 7})})), "");
  EXPECT_EQ(RowBytes(G, 1, 9), RGBPixels1);
}

TEST(PNG, ImageDataEndingEarlyLoads) {
  TPNGGraphic G;
  // The zeroed structure leaves the allocator fields null, which makes zlib use its own allocation
  // functions.
  z_stream Z{};
  deflateInit(&Z, 9);
  // Ten bytes are one filter byte and the nine bytes of the first row.
  Bytes Raw(RGBRows.begin(), RGBRows.begin() + 10), Packed(64);
  Z.next_in = Raw.data();
  Z.avail_in = static_cast<uInt>(Raw.size());
  Z.next_out = Packed.data();
  Z.avail_out = static_cast<uInt>(Packed.size());
  deflate(&Z, Z_SYNC_FLUSH);  // the first row, and no end of stream
  // avail_out is the room left over, so the difference is what deflate wrote.
  Packed.resize(Packed.size() - Z.avail_out);
  deflateEnd(&Z);
  // Data that simply stop are accepted although row 1 is missing. A stream that is properly ended
  // before the last row is an error instead, as the last case of BadFilesEndInTheirErrors shows.
  ASSERT_EQ(LoadMessage(G, File({IHDR(3, 2, 8, 2), Chunk("IDAT", Packed)})), "");
  EXPECT_EQ(RowBytes(G, 0, 9), RGBPixels0);
  // No image data at all: no picture.
  EXPECT_EQ(LoadMessage(G, File({IHDR(3, 2, 8, 2), Gamma(45455)})),
            "Ne peux pas charger l'image. Format de fichier PNG invalide ou inattendue.");
}

TEST(PNG, TheBackgroundFillsRowsNotReached) {
  // The stream is split over two chunks so that the first is good and the CRC error comes in the
  // second, when loading is already under way and row 1 has not been decoded.
  const Bytes Packed = Deflate(RGBRows);
  Bytes Broken = Chunk("IDAT", Bytes(Packed.begin() + 7, Packed.end()));
  // The last byte of a chunk belongs to its CRC; flipping one bit leaves length, type and data
  // intact.
  Broken.back() ^= 1;
  TPNGGraphic G;
  EXPECT_EQ(LoadMessage(G, File({IHDR(3, 2, 8, 2), Chunk("bKGD", {0, 1, 0, 2, 1, 3}),
                                 Chunk("IDAT", Bytes(Packed.begin(), Packed.begin() + 7)), Broken})),
            "Ne peux pas charger l'image. Erreur de CRC dans le fichier PNG.");
  // bKGD stores 16-bit samples. At a depth of 8 the low byte counts, so the blue sample 0x0103
  // gives 3.
  EXPECT_EQ(RowBytes(G, 1, 3), (Bytes{3, 2, 1})) << "blue, green, red of the background";
}

TEST(PNG, AReaderLoadsEachFileAfresh) {
  const Bytes Plain = File({IHDR(3, 2, 8, 2), Chunk("IDAT", Deflate(RGBRows))});
  const Bytes WithGamma = File({IHDR(3, 2, 8, 2), Gamma(100000), Chunk("IDAT", Deflate(RGBRows))});
  // One reader serves all loads here, since the test is about state that could survive from one
  // file to the next.
  TPNGGraphic G;
  ASSERT_EQ(LoadMessage(G, WithGamma), "");
  EXPECT_NE(RowBytes(G, 0, 9), RGBPixels0);
  ASSERT_EQ(LoadMessage(G, Plain), "");
  EXPECT_EQ(RowBytes(G, 0, 9), RGBPixels0) << "no gamma left from the file before";
  const Bytes RGBA = File({IHDR(1, 1, 8, 6), Chunk("IDAT", Deflate({0, 1, 2, 3, 4}))});
  // The second load must give the same byte order and alpha as the first, although the bitmap
  // already holds a 32-bit picture.
  for (int Load = 0; Load < 2; ++Load) {
    ASSERT_EQ(LoadMessage(G, RGBA), "");
    EXPECT_EQ(RowBytes(G, 0, 4), (Bytes{3, 2, 1, 4})) << "load " << Load;
  }
}

TEST(PNG, ProgressStages) {
  TPNGGraphic G;
  std::vector<std::string> Seen;
  // Each call is recorded as stage, percent and message. Seen is captured by reference, so
  // clearing it starts a new record while the handler stays in place.
  G.OnProgress = [&](TGraphic*, TProgressStage Stage, std::uint8_t Percent, bool, const TRect&, const std::string& Msg) {
    Seen.push_back(std::to_string(Stage) + " " + std::to_string(Percent) + " " + Msg);
  };
  ASSERT_EQ(LoadMessage(G, File({IHDR(3, 2, 8, 2), Chunk("IDAT", Deflate(RGBRows))})), "");
  // Two stages run one after the other, reading the chunks and then transferring the rows. Stage 0
  // opens, 1 reports progress and 2 closes; with two rows the reports are 0 and 50 percent.
  EXPECT_EQ(Seen, (std::vector<std::string>{"0 0 Prepare...", "2 0 ", "0 0 Transfere...", "1 0 ", "1 50 ", "2 0 "}));
  Seen.clear();
  // The capital first letter of QUUX marks the chunk as critical, so a reader that does not know
  // it must refuse the file.
  EXPECT_NE(LoadMessage(G, File({IHDR(3, 2, 8, 2), Chunk("QUUX")})), "");
  EXPECT_EQ(Seen, (std::vector<std::string>{"0 0 Prepare...", "2 0 "})) << "the stage ends after a failure too";
}

TEST(PNG, BadFilesEndInTheirErrors) {
  const std::string InvalidImage = "Ne peux pas charger l'image. Format de fichier PNG invalide ou inattendue.";
  // The length 0x80000000 is one more than PNG allows, so the file is refused as invalid before
  // any attempt to read that much.
  Bytes TooLong = Signature;
  Append(TooLong, IHDR(3, 2, 8, 2));
  Append(TooLong, {0x80, 0, 0, 0, 'I', 'D', 'A', 'T', 1, 2, 3});
  // The largest valid length, in a file of a few bytes: no such allocation.
  Bytes PastTheEnd = Signature;
  Append(PastTheEnd, IHDR(3, 2, 8, 2));
  Append(PastTheEnd, Gamma(45455));
  Append(PastTheEnd, {0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T', 1, 2, 3});
  // Twelve bytes are the whole IEND chunk, so the file stops cleanly after IHDR and the reader
  // runs out of data looking for the next chunk.
  Bytes NoIEND = File({IHDR(3, 2, 8, 2)});
  NoIEND.resize(NoIEND.size() - 12);
  // The palette cases fail for different reasons: two bytes are not a multiple of three, while a
  // depth of 16 is not allowed with colour type 3. Colour type 1 does not exist.
  struct {
    Bytes Data;
    std::string Message;
  } const Cases[] = {
      {Bytes(Signature.begin(), Signature.begin() + 5), InvalidImage},
      {TooLong, InvalidImage},
      {PastTheEnd, "Erreur de lecture du flux."},
      {NoIEND, "Erreur de lecture du flux."},
      {File({IHDR(3, 2, 8, 2), Chunk("PLTE", {1, 2})}), "Ne peux pas charger l'image. La palette du fichier PNG est invalide."},
      {File({IHDR(3, 2, 16, 3), Chunk("PLTE", {1, 2, 3})}), "Format de couleur invalide dans le fichier PNG."},
      {File({IHDR(3, 2, 8, 1), Chunk("IDAT", Deflate(RGBRows))}), "Format de couleur invalide dans le fichier PNG."},
      {File({IHDR(3, 2, 8, 2), Chunk("QUUX")}), gesUnknownCriticalChunk},
      // More rows than the image data could inflate to: refused at once.
      {File({IHDR(3, 0x4000000, 1, 0), Chunk("IDAT", Deflate({0, 0}))}), TooShort("PNG", 3, 0x4000000)},
      // Only image data counts: a large ancillary chunk behind a tiny IDAT
      // does not make room for the rows.
      {File({IHDR(3, 0x4000000, 1, 0), Chunk("IDAT", Deflate({0, 0})), Chunk("zzZz", Bytes(1 << 16, 0))}),
       TooShort("PNG", 3, 0x4000000)},
      // A zlib stream that ends before the last row.
      {File({IHDR(3, 2, 8, 2), Chunk("IDAT", Deflate(Bytes(RGBRows.begin(), RGBRows.end() - 3)))}),
       "Ne peux pas charger l'image. Les données compressées du fichier PNG s'arrêtent avant la fin de l'image."},
  };
  for (const auto& Case : Cases) {
    TPNGGraphic G;
    EXPECT_EQ(LoadMessage(G, Case.Data), Case.Message);
  }
}

}  // namespace
