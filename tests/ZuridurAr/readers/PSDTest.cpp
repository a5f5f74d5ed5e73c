/*
 * Builds small PSD documents in memory and checks what TPSDGraphic makes of them: whether it
 * recognises them, the properties it reads, the pixels it decodes and the errors it reports. A
 * test describes the header in a TDocument and gives the channels as plain planes; ImageData
 * stores those planes the way the Compression field asks, and PSDFile puts the header, the blocks
 * and the compression word in front. Document joins the two steps, while cases with arbitrary or
 * broken data call PSDFile with bytes of their own. Expected colours are written out by hand or
 * computed from the planes before packing, so each load checks the reader against known input.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/PSD.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace {

void Append(Bytes& Out, const Bytes& More) { Out.insert(Out.end(), More.begin(), More.end()); }

// These values are written to the file as its compression word, so their order is part of the
// format: 0, 1, 2 and 3.
enum : std::uint16_t { Raw, PackBits, Deflate, Predicted };

// The defaults make a loadable document, two grey 8-bit pixels in one row, so a case names just
// the fields it changes. Designated initialisers must keep the order of declaration here. Nothing
// ties the fields to each other, which lets a case describe a header that contradicts itself.
struct TDocument {
  std::uint16_t Version = 1, Channels = 1;
  std::uint32_t Height = 1, Width = 2;
  std::uint16_t Depth = 8, Mode = 1;
  Bytes ModeData{}, Resources{}, Layers{};
  std::uint16_t Compression = Raw;
  std::string Signature = "8BPS";
  bool StreamPerChannel = false;  // deflated: a zlib stream of each channel's own, not one of them all
};

// The header, the three blocks and the compression word, then Data.
Bytes PSDFile(const TDocument& D, const Bytes& Data) {
  Bytes F(D.Signature.begin(), D.Signature.end());
  PutUInt16BE(F, D.Version);
  // Six reserved bytes, which bring the header to 26: 4 + 2 + 6 + 2 + 4 + 4 + 2 + 2. Tests that
  // cut or patch a file count from this size.
  F.insert(F.end(), 6, 0);
  PutUInt16BE(F, D.Channels);
  PutUInt32BE(F, D.Height);
  PutUInt32BE(F, D.Width);
  PutUInt16BE(F, D.Depth);
  PutUInt16BE(F, D.Mode);
  // The loop goes over addresses so that the layer block can be told from the other two, even when
  // all three are empty. It alone has the longer length in version 2.
  for (const Bytes* Block : {&D.ModeData, &D.Resources, &D.Layers}) {
    if (Block == &D.Layers && D.Version == 2) PutUInt32BE(F, 0);  // the high half of an 8-byte length
    PutUInt32BE(F, static_cast<std::uint32_t>(Block->size()));
    Append(F, *Block);
  }
  PutUInt16BE(F, D.Compression);
  Append(F, Data);
  return F;
}

Bytes Zipped(const Bytes& Raw) {
  // compress reads the room available from Size and puts the length it used back there. The buffer
  // therefore starts at the worst case and is cut to the real length afterwards.
  uLongf Size = compressBound(static_cast<uLong>(Raw.size()));
  Bytes Out(Size);
  compress(Out.data(), &Size, Raw.data(), static_cast<uLong>(Raw.size()));
  Out.resize(Size);
  return Out;
}

// A row as PackBits literal packets of up to 128 bytes.
Bytes PackRow(const std::uint8_t* Row, std::size_t Count) {
  Bytes Out;
  for (std::size_t At = 0; At < Count; At += 128) {
    const std::size_t N = std::min<std::size_t>(128, Count - At);
    // A literal packet opens with its length less one: the row {1, 2} becomes {1, 1, 2}, and 300
    // bytes would become packets of 128, 128 and 44 bytes opened by 127, 127 and 43.
    Out.push_back(static_cast<std::uint8_t>(N - 1));
    Out.insert(Out.end(), Row + At, Row + At + N);
  }
  return Out;
}

// Planes (Height rows each) as D.Compression stores them.
Bytes ImageData(const TDocument& D, const std::vector<Bytes>& Planes) {
  Bytes All;
  for (const Bytes& P : Planes) Append(All, P);
  if (D.Compression == Raw) return All;
  // The row length comes from the planes themselves, not from Width and Depth. All planes must
  // have the same size, and Height must not be zero once the data are compressed.
  const std::size_t RowBytes = All.size() / Planes.size() / D.Height;
  if (D.Compression == PackBits) {
    // The lengths of all rows of all channels stand together before the first row, so they are
    // gathered apart and joined at the end. A length takes two bytes, or four in version 2.
    Bytes Counts, Rows;
    for (std::size_t At = 0; At < All.size(); At += RowBytes) {
      const Bytes Row = PackRow(&All[At], RowBytes);
      if (D.Version == 2)
        PutUInt32BE(Counts, static_cast<std::uint32_t>(Row.size()));
      else
        PutUInt16BE(Counts, static_cast<std::uint16_t>(Row.size()));
      Append(Rows, Row);
    }
    Append(Counts, Rows);
    return Counts;
  }
  if (D.Compression == Predicted) {
    const std::size_t Step = D.Depth / 8;
    // Each row is differenced from its end backwards, so the sample to the left still has its
    // original value when it is subtracted. The first sample stays as it is: 10, 20, 30 is stored
    // as 10, 10, 10. Going forwards would subtract differences from samples.
    for (std::size_t At = 0; At < All.size(); At += RowBytes)
      for (std::size_t I = RowBytes; I-- > Step;) {
        if (Step == 1) {
          All[At + I] = static_cast<std::uint8_t>(All[At + I] - All[At + I - 1]);
        } else if (I % 2 == 1) {  // the low byte of a 16-bit sample: difference the whole sample
          const auto V = static_cast<std::uint16_t>(GetUInt16BE(&All[At + I - 1]) - GetUInt16BE(&All[At + I - 3]));
          All[At + I - 1] = static_cast<std::uint8_t>(V >> 8);
          All[At + I] = static_cast<std::uint8_t>(V);
        }
      }
  }
  if (!D.StreamPerChannel) return Zipped(All);
  Bytes Streams;
  // The streams follow each other with no lengths between them, so a reader finds the second plane
  // only where the first stream ends.
  const std::size_t PlaneBytes = All.size() / Planes.size();
  for (std::size_t At = 0; At < All.size(); At += PlaneBytes)
    Append(Streams, Zipped(Bytes(All.begin() + At, All.begin() + At + PlaneBytes)));
  return Streams;
}

Bytes Document(const TDocument& D, const std::vector<Bytes>& Planes) { return PSDFile(D, ImageData(D, Planes)); }

using TColors = std::vector<std::vector<unsigned>>;

// Red, green, blue, alpha of every pixel of row Y.
TColors RowColors(const TBitmap& B, int Y = 0) {
  TColors Out;
  for (int X = 0; X < B.Width(); ++X) Out.push_back(RGBA(B, X, Y));
  return Out;
}

// The text is spelled out rather than taken from GraphicStrings.h, so a change of the wording
// shows up here.
const std::string InvalidImage = "Ne peux pas charger l'image. Format de fichier PSD or PDD invalide ou inattendue.";

std::string Unsupported(const char* What) {
  return Format(gesUnsupportedFeature, {What, "PSD or PDD"});
}

Bytes Palette(std::size_t Entries) {
  // The entries are stored as three planes, all reds, then all greens, then all blues. Entry 3 is
  // (3, 252, 7) and entry 200 is (200, 55, 7), which the indexed cases expect.
  Bytes P(3 * Entries);
  for (std::size_t I = 0; I < Entries; ++I) {
    P[I] = static_cast<std::uint8_t>(I);
    P[Entries + I] = static_cast<std::uint8_t>(255 - I);
    P[2 * Entries + I] = 7;
  }
  return P;
}

TEST(PSD, CanLoadLooksAtTheSignatureWhateverItsCaseAndAtTheVersion) {
  struct {
    TDocument Document;
    bool Expected;
  } const Cases[] = {
      {{}, true},
      {{.Signature = "8bps"}, true},
      {{.Signature = "8BPs"}, true},
      {{.Signature = "8BPX"}, false},
      {{.Version = 2}, true},  // a large document
      {{.Version = 0}, false},
      {{.Version = 3}, false},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Recognises<TPSDGraphic>(PSDFile(Case.Document, {1, 2})), Case.Expected)
        << Case.Document.Signature << " " << Case.Document.Version;
  }
  Bytes Header = PSDFile({}, {});
  // The complete header is there, signature and version included, but nothing after it: CanLoad
  // asks for more than these 26 bytes.
  Header.resize(26);
  TMemoryStream Short(Header);
  EXPECT_FALSE(TPSDGraphic::CanLoad(Short));
}

TEST(PSD, TheLoaderWantsTheSignatureInCapitalsButAnyVersion) {
  TPSDGraphic G;
  // Recognising and loading follow different rules. CanLoad accepts the lower-case signature that
  // is refused here, and it refuses the version 3 that loads below. PSDFile gives version 3 the
  // short layer length, so the reader must take the long one for version 2 alone.
  EXPECT_EQ(LoadMessage(G, Document({.Signature = "8bps"}, {{1, 2}})), InvalidImage);
  ASSERT_EQ(LoadMessage(G, Document({.Version = 3}, {{1, 2}})), "");
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{1, 2}));
}

TEST(PSD, PropertiesOfTheHeader) {
  TPSDGraphic G;
  const TDocument D = {.Channels = 5, .Height = 3, .Width = 7, .Depth = 16, .Mode = 3, .ModeData = {1, 2},
                       .Resources = {3, 4, 5}, .Layers = {6}, .Compression = PackBits};
  TMemoryStream S(PSDFile(D, {9, 9, 9}));
  ASSERT_TRUE(G.ReadImageProperties(S, 0));
  const TImageProperties& P = G.ImageProperties();
  EXPECT_EQ(P.FormatVersion, 1u);
  EXPECT_EQ(P.ImageWidth, 7u);
  EXPECT_EQ(P.ImageHeight, 3u);
  EXPECT_EQ(P.ChannelCount, 5);
  // The fifth channel does not count: red, green, blue and alpha make four samples, and 4 * 16
  // bits make the 64 bits per pixel below.
  EXPECT_EQ(P.SampleCount, 4);
  EXPECT_EQ(P.SampleBits, 16);
  EXPECT_EQ(P.PixelBits, 64);
  EXPECT_EQ(P.ColorModel, csRGBA);
  EXPECT_TRUE(P.AlphaPresent);
  EXPECT_EQ(P.CompressionKind, ctPackedBits);
  EXPECT_TRUE(P.ImageOptions.Contains(ioBigEndian));
  EXPECT_FALSE(P.ImageOptions.Contains(ioMinIsWhite));
  // The reader has passed 26 bytes of header, blocks of 4 + 2, 4 + 3 and 4 + 1 bytes and the
  // compression word, 46 in all. Loading goes on from this position, so a block skipped wrongly
  // would shift the pixels.
  EXPECT_EQ(S.Position(), S.Size() - 3) << "left at the image data";

  // Reading properties succeeds even for documents that the loader refuses: mode 5 gives csUnknown
  // and compression 7 gives ctUnknown. The last case has the 8-byte layer length of version 2,
  // which the position check would catch if it were read as four bytes.
  struct {
    TDocument Document;
    TColorScheme Model;
    TCompressionType Compression;
  } const Cases[] = {
      {{.Depth = 1, .Mode = 0}, csG, ctNone},
      {{.Mode = 2}, csIndexed, ctNone},
      {{.Channels = 3, .Mode = 3, .Compression = Deflate}, csRGB, ctLZ77},
      {{.Channels = 4, .Mode = 4, .Compression = Predicted}, csCMYK, ctLZ77},
      {{.Channels = 4, .Mode = 9, .Compression = 7}, csCIELab, ctUnknown},
      {{.Channels = 3, .Mode = 7}, csRGB, ctNone},
      {{.Mode = 8}, csG, ctNone},
      {{.Channels = 3, .Mode = 5}, csUnknown, ctNone},
      {{.Version = 2, .Mode = 1, .Layers = {1, 2, 3}}, csG, ctNone},
  };
  for (const auto& Case : Cases) {
    TMemoryStream Stream(PSDFile(Case.Document, {0, 0}));
    ASSERT_TRUE(G.ReadImageProperties(Stream, 0));
    EXPECT_EQ(G.ImageProperties().ColorModel, Case.Model) << Case.Document.Mode;
    EXPECT_EQ(G.ImageProperties().CompressionKind, Case.Compression) << Case.Document.Mode;
    EXPECT_EQ(G.ImageProperties().ImageOptions.Contains(ioMinIsWhite), Case.Document.Mode == 0);
    EXPECT_EQ(Stream.Position(), Stream.Size() - 2);
  }
  TMemoryStream Lower(PSDFile({.Signature = "8bps"}, {0, 0}));
  EXPECT_FALSE(G.ReadImageProperties(Lower, 0));
}

// Two pixels of each mode and depth, decoded from raw planes.
TEST(PSD, ColourModes) {
  const Bytes NoModeData;
  Bytes Duotone(500, 0x55);  // ink descriptions: not applied
  // Width is 2, so the byte 0x80 holds a set pixel and a clear one: black then white in mode 0,
  // the reverse in mode 1. Samples of 16 bits are scaled by 255 / 65535 and rounded down, so
  // 0x1234 gives 18 and 0x8000 gives 127, not the high byte 128. An index past a short palette is
  // black, as 200 is with 16 entries. Alpha beside grey is dropped, beside RGB it makes the bitmap
  // 32-bit.
  struct {
    const char* Label;
    TDocument Document;
    std::vector<Bytes> Planes;
    TPixelFormat Format;
    TColors Expected;
  } const Cases[] = {
      {"bitmap, 1 is black", {.Depth = 1, .Mode = 0}, {{0x80}}, pf1bit, {{0, 0, 0, 255}, {255, 255, 255, 255}}},
      {"grey", {.Mode = 1}, {{0x20, 0xF0}}, pf8bit, {{32, 32, 32, 255}, {240, 240, 240, 255}}},
      {"grey, 16 bits", {.Depth = 16, .Mode = 1}, {{0x12, 0x34, 0xFF, 0xFF}}, pf8bit,
       {{18, 18, 18, 255}, {255, 255, 255, 255}}},
      {"grey, 1 bit, 0 is black", {.Depth = 1, .Mode = 1}, {{0x80}}, pf1bit, {{255, 255, 255, 255}, {0, 0, 0, 255}}},
      {"grey with alpha: the grey", {.Channels = 2, .Mode = 1}, {{0x20, 0xF0}, {0, 0}}, pf8bit,
       {{32, 32, 32, 255}, {240, 240, 240, 255}}},
      {"duotone as grey", {.Mode = 8, .ModeData = Duotone}, {{0x20, 0xF0}}, pf8bit,
       {{32, 32, 32, 255}, {240, 240, 240, 255}}},
      {"indexed", {.Mode = 2, .ModeData = Palette(256)}, {{3, 200}}, pf8bit, {{3, 252, 7, 255}, {200, 55, 7, 255}}},
      {"indexed, 16 entries", {.Mode = 2, .ModeData = Palette(16)}, {{3, 200}}, pf8bit,
       {{3, 252, 7, 255}, {0, 0, 0, 255}}},
      {"indexed, with extra channels", {.Channels = 3, .Mode = 2, .ModeData = Palette(256)}, {{3, 200}, {1, 1}, {1, 1}},
       pf8bit, {{3, 252, 7, 255}, {200, 55, 7, 255}}},
      {"RGB", {.Channels = 3, .Mode = 3}, {{10, 20}, {30, 40}, {50, 60}}, pf24bit,
       {{10, 30, 50, 255}, {20, 40, 60, 255}}},
      {"RGB, 16 bits", {.Channels = 3, .Depth = 16, .Mode = 3}, {{0xFF, 0xFF, 0, 0}, {0x80, 0, 0, 1}, {0, 0xFF, 1, 0}},
       pf24bit, {{255, 127, 0, 255}, {0, 0, 0, 255}}},
      {"RGB with alpha", {.Channels = 4, .Mode = 3}, {{10, 20}, {30, 40}, {50, 60}, {255, 128}}, pf32bit,
       {{10, 30, 50, 255}, {20, 40, 60, 128}}},
      {"RGB, five channels: the fifth is not read", {.Channels = 5, .Mode = 3},
       {{10, 20}, {30, 40}, {50, 60}, {255, 128}, {0, 0}}, pf32bit, {{10, 30, 50, 255}, {20, 40, 60, 128}}},
      {"multichannel as RGB", {.Channels = 3, .Mode = 7}, {{10, 20}, {30, 40}, {50, 60}}, pf24bit,
       {{10, 30, 50, 255}, {20, 40, 60, 255}}},
  };
  for (const auto& Case : Cases) {
    TPSDGraphic G;
    ASSERT_EQ(LoadMessage(G, Document(Case.Document, Case.Planes)), "") << Case.Label;
    EXPECT_EQ(G.PixelFormat(), Case.Format) << Case.Label;
    EXPECT_EQ(RowColors(G), Case.Expected) << Case.Label;
  }
}

TEST(PSD, IndexedColourModeDataBeyond256EntriesAreNotRead) {
  Bytes Long = Palette(256);
  // Were the entry count taken as 900 / 3 = 300, the green of entry 3 would be sought at byte 303
  // instead of 259. The expected 252 shows that the planes are read 256 bytes apart.
  Long.resize(900, 0xEE);
  TPSDGraphic G;
  ASSERT_EQ(LoadMessage(G, Document({.Mode = 2, .ModeData = Long}, {{3, 255}})), "");
  EXPECT_EQ(RowColors(G), (TColors{{3, 252, 7, 255}, {255, 0, 7, 255}}));
}

// The colour manager's CMYK and CIE L*a*b* rows land on their own; until
// then the documents that need them wait.
bool ConvertsInksAndLab() {
  // The source layout has to be set before PrepareConversion picks a row conversion; a null result
  // means there is none for it. CMYK is the one scheme asked about, and the answer decides for the
  // Lab documents too.
  TColorManager Colors;
  Colors.SetSourceSamplesPerPixel(4);
  Colors.SetSourceColorScheme(csCMYK);
  Colors.PrepareConversion();
  return Colors.RowConversion() != nullptr;
}

TEST(PSD, InksAndLab) {
  if (!ConvertsInksAndLab()) GTEST_SKIP() << "waiting for the colour manager's CMYK and CIE L*a*b* rows";
  struct {
    const char* Label;
    TDocument Document;
    std::vector<Bytes> Planes;
    TColors Expected;
  } const Cases[] = {
      // Stored inverted: 255 is no ink. Full cyan, then full black.
      {"CMYK", {.Channels = 4, .Mode = 4}, {{0, 255}, {255, 255}, {255, 255}, {255, 0}},
       {{0, 255, 255, 255}, {0, 0, 0, 255}}},
      {"CMYK with alpha: the alpha is not read", {.Channels = 5, .Mode = 4},
       {{0, 255}, {255, 255}, {255, 255}, {255, 0}, {0, 0}}, {{0, 255, 255, 255}, {0, 0, 0, 255}}},
      {"CMYK, 16 bits", {.Channels = 4, .Depth = 16, .Mode = 4},
       {{0, 0, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0, 0}},
       {{0, 255, 255, 255}, {0, 0, 0, 255}}},
      // L* stored as 0..255, a* and b* around 128: white, then black.
      {"Lab", {.Channels = 3, .Mode = 9}, {{255, 0}, {128, 128}, {128, 128}}, {{255, 255, 255, 255}, {0, 0, 0, 255}}},
      {"Lab with alpha", {.Channels = 4, .Mode = 9}, {{255, 0}, {128, 128}, {128, 128}, {0, 0}},
       {{255, 255, 255, 255}, {0, 0, 0, 255}}},
      {"Lab, 16 bits", {.Channels = 3, .Depth = 16, .Mode = 9},
       {{0xFF, 0xFF, 0, 0}, {0x80, 0, 0x80, 0}, {0x80, 0, 0x80, 0}}, {{255, 255, 255, 255}, {0, 0, 0, 255}}},
  };
  for (const auto& Case : Cases) {
    TPSDGraphic G;
    ASSERT_EQ(LoadMessage(G, Document(Case.Document, Case.Planes)), "") << Case.Label;
    // Every case ends as 24-bit, those with an extra channel too, so the zero alpha planes must
    // leave the pixels at alpha 255.
    EXPECT_EQ(G.PixelFormat(), pf24bit) << Case.Label;
    EXPECT_EQ(RowColors(G), Case.Expected) << Case.Label;
  }
}

// The same 3 x 2 picture of 8- and 16-bit RGB in every storage.
TEST(PSD, EveryStorageGivesThePicture) {
  const std::vector<Bytes> Eight = {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}, {200, 100, 0, 255, 128, 7}};
  const TColors Top = {{1, 10, 200, 255}, {2, 20, 100, 255}, {3, 30, 0, 255}};
  const TColors Bottom = {{4, 40, 255, 255}, {5, 50, 128, 255}, {6, 60, 7, 255}};
  std::vector<Bytes> Sixteen;
  for (const Bytes& Plane : Eight) {
    Bytes Wide;
    // Multiplying by 257 repeats the byte, 0x0A becoming 0x0A0A, and scaling down gives the same
    // byte back. Both depths can therefore share the expected colours.
    for (std::uint8_t V : Plane) PutUInt16BE(Wide, static_cast<std::uint16_t>(V * 257));
    Sixteen.push_back(Wide);
  }
  for (std::uint16_t Version : {1, 2})
    for (std::uint16_t Depth : {8, 16})
      for (std::uint16_t Compression : {Raw, PackBits, Deflate, Predicted}) {
        // The four layer bytes make a wrong block length visible in both versions, since the
        // planes would then start at the wrong place.
        const TDocument D = {.Version = Version, .Channels = 3, .Height = 2, .Width = 3, .Depth = Depth, .Mode = 3,
                             .Layers = {1, 2, 3, 4}, .Compression = Compression};
        TPSDGraphic G;
        const std::string Label = "version " + std::to_string(Version) + ", " + std::to_string(Depth) +
                                  " bits, compression " + std::to_string(Compression);
        ASSERT_EQ(LoadMessage(G, Document(D, Depth == 8 ? Eight : Sixteen)), "") << Label;
        EXPECT_EQ(RowColors(G, 0), Top) << Label;
        EXPECT_EQ(RowColors(G, 1), Bottom) << Label;
      }
}

// Deflated planes of many rows, in one zlib stream and in a stream of each
// channel's own: every plane is inflated from its own place in the data, a
// row beside the rows of the others, across many reads of the file.
TEST(PSD, DeflatedPlanesSideBySide) {
  const std::uint32_t Width = 301, Height = 120;
  // Runs and noise: neither a stream of a few bytes nor one that cannot pack.
  const auto Value = [](std::uint32_t X, std::uint32_t Y, std::uint32_t Plane) {
    // The shift applies to the product and the cast keeps the low byte. In the first half of each
    // 40 columns the value holds for up to nine columns: X 10, Y 1, plane 2 gives 31 + 3 + 100 =
    // 134. In the second half it changes with X: X 25, Y 1, plane 0 gives 632 * 3 / 4 = 474, kept
    // as 218.
    return static_cast<std::uint8_t>(X % 40 < 20 ? X / 9 * 31 + Y * 3 + Plane * 50 : (X * X + Y * 7) * (Plane + 3) >> 2);
  };
  for (std::uint16_t Channels : {1, 3, 4})
    for (std::uint16_t Depth : {8, 16})
      for (std::uint16_t Compression : {Deflate, Predicted})
        for (bool PerChannel : {false, true}) {
          std::vector<Bytes> Planes(Channels);
          for (std::uint32_t P = 0; P < Channels; ++P)
            for (std::uint32_t Y = 0; Y < Height; ++Y)
              for (std::uint32_t X = 0; X < Width; ++X) {
                if (Depth == 16)
                  PutUInt16BE(Planes[P], static_cast<std::uint16_t>(Value(X, Y, P) * 257));
                else
                  Planes[P].push_back(Value(X, Y, P));
              }
          const TDocument D = {.Channels = Channels, .Height = Height, .Width = Width, .Depth = Depth,
                               .Mode = std::uint16_t(Channels == 1 ? 1 : 3), .Compression = Compression,
                               .StreamPerChannel = PerChannel};
          const std::string Label = std::to_string(Channels) + " channels, " + std::to_string(Depth) +
                                    " bits, compression " + std::to_string(Compression) +
                                    (PerChannel ? ", a stream each" : ", one stream");
          TPSDGraphic G;
          ASSERT_EQ(LoadMessage(G, Document(D, Planes)), "") << Label;
          // Steps of 7 rows and 3 columns keep the 24 combinations quick while still reaching the
          // last row, 119, and the last column, 300.
          for (std::uint32_t Y = 0; Y < Height; Y += 7)
            for (std::uint32_t X = 0; X < Width; X += 3) {
              const std::vector<unsigned> Expected =
                  Channels == 1 ? std::vector<unsigned>(3, Value(X, Y, 0))
                                : std::vector<unsigned>{Value(X, Y, 0), Value(X, Y, 1), Value(X, Y, 2)};
              std::vector<unsigned> Got = RGBA(G, static_cast<int>(X), static_cast<int>(Y));
              // Alpha is compared first and then taken off, so that Got has the three values of
              // Expected. Without a fourth channel the pixel must be opaque.
              EXPECT_EQ(Got[3], Channels == 4 ? Value(X, Y, 3) : 255u) << Label;
              Got.pop_back();
              ASSERT_EQ(Got, Expected) << Label << " at " << X << ", " << Y;
            }
        }
}

TEST(PSD, RowsOfOnePlaneStayInTheirScanLines) {
  // 16-bit grey rows are twice as long as the bitmap's rows: reduced, not copied.
  TPSDGraphic G;
  Bytes Plane;
  for (int I = 0; I < 8; ++I) PutUInt16BE(Plane, static_cast<std::uint16_t>(I * 0x2000));
  ASSERT_EQ(LoadMessage(G, Document({.Height = 2, .Width = 4, .Depth = 16, .Mode = 1}, {Plane})), "");
  // A source row has 8 bytes and a bitmap row 4, so copying it would run into the next row. The
  // values are scaled and rounded down: 0x2000 is 8192 / 257 = 31.9, giving 31.
  EXPECT_EQ(RowBytes(G, 0, 4), (Bytes{0, 31, 63, 95}));
  EXPECT_EQ(RowBytes(G, 1, 4), (Bytes{127, 159, 191, 223}));
}

TEST(PSD, OneReaderLoadsDocumentsOneAfterAnother) {
  const TDocument RGBA = {.Channels = 4, .Mode = 3}, RGB = {.Channels = 3, .Mode = 3};
  const std::vector<Bytes> Planes = {{10, 20}, {30, 40}, {50, 60}, {255, 128}};
  TPSDGraphic G;
  // The same graphic goes from 32-bit to 24-bit and back, so the format and channel count of one
  // document must not stay for the next. The RGB document still carries the fourth plane, because
  // raw data are written whole; those bytes must not become alpha.
  for (const TDocument* D : {&RGBA, &RGB, &RGBA}) {
    ASSERT_EQ(LoadMessage(G, Document(*D, Planes)), "");
    const unsigned Alpha = D == &RGBA ? 128 : 255;
    EXPECT_EQ(RowColors(G), (TColors{{10, 30, 50, 255}, {20, 40, 60, Alpha}}));
  }
}

TEST(PSD, InkAndLabDocumentsOneAfterAnother) {
  if (!ConvertsInksAndLab()) GTEST_SKIP() << "waiting for the colour manager's CMYK and CIE L*a*b* rows";
  TPSDGraphic G;
  const TDocument CMYK = {.Channels = 4, .Mode = 4}, Lab = {.Channels = 3, .Mode = 9};
  // The two modes differ in channel count and conversion, and inks are stored inverted. Reading
  // CMYK after Lab with the same graphic shows that the conversion is set up anew: 255 in all four
  // channels is no ink, so white.
  ASSERT_EQ(LoadMessage(G, Document(Lab, {{255, 0}, {128, 128}, {128, 128}})), "");
  EXPECT_EQ(RowColors(G), (TColors{{255, 255, 255, 255}, {0, 0, 0, 255}}));
  ASSERT_EQ(LoadMessage(G, Document(CMYK, {{255, 255}, {255, 255}, {255, 255}, {255, 0}})), "");
  EXPECT_EQ(RowColors(G), (TColors{{255, 255, 255, 255}, {0, 0, 0, 255}}));
}

TEST(PSD, BadDocumentsEndInTheirErrors) {
  // For the small pictures 64 bytes are plenty, so their message comes from the header and not
  // from a lack of data.
  const Bytes Data(64, 0);
  const std::string BadFormat = Format(gesInvalidColorFormat, {"PSD or PDD"});
  // The size cases turn on what 64 bytes can yield. A picture of 1 x 65 lacks one byte. 100000 x
  // 100000 passes 32 bits, so the area must be computed wider. The row table for 2 channels of 40
  // rows needs 160 bytes at two each. Deflate expands about 1032 times at most, far from the 16
  // million bytes of the last case.
  struct {
    TDocument Document;
    std::string Message;
  } const Cases[] = {
      {{.Channels = 3, .Mode = 5}, Unsupported(gesPSDColorMode)},
      {{.Channels = 3, .Mode = 6}, Unsupported(gesPSDColorMode)},
      {{.Channels = 3, .Mode = 10}, Unsupported(gesPSDColorMode)},
      {{.Channels = 3, .Depth = 32, .Mode = 3}, Unsupported(gesFloatingPointSamples)},
      {{.Depth = 32, .Mode = 1}, Unsupported(gesFloatingPointSamples)},
      {{.Depth = 4, .Mode = 1}, BadFormat},
      {{.Depth = 0, .Mode = 1}, BadFormat},
      {{.Depth = 300, .Mode = 1}, BadFormat},
      {{.Channels = 3, .Depth = 1, .Mode = 3}, BadFormat},
      {{.Depth = 16, .Mode = 2}, BadFormat},
      {{.Depth = 8, .Mode = 0}, BadFormat},
      {{.Channels = 2, .Mode = 3}, gesInvalidPixelDepth},
      {{.Channels = 3, .Mode = 4}, gesInvalidPixelDepth},
      {{.Channels = 0, .Mode = 1}, gesInvalidPixelDepth},
      {{.Compression = 4}, Unsupported(gesCompressionScheme)},
      {{.Height = 65, .Width = 1}, TooShort("PSD or PDD", 1, 65)},
      {{.Height = 100000, .Width = 100000}, TooShort("PSD or PDD", 100000, 100000)},
      // 64 bytes of PackBits hold no table of 40 rows of 2 channels.
      {{.Channels = 2, .Height = 40, .Compression = PackBits}, TooShort("PSD or PDD", 2, 40)},
      {{.Height = 16000, .Width = 1000, .Compression = Deflate}, TooShort("PSD or PDD", 1000, 16000)},
  };
  for (const auto& Case : Cases) {
    TPSDGraphic G;
    EXPECT_EQ(LoadMessage(G, PSDFile(Case.Document, Data)), Case.Message)
        << Case.Document.Mode << " " << Case.Document.Depth << " " << Case.Document.Channels;
  }
  // Blocks longer than the file, a file cut in its header.
  Bytes Short = PSDFile({.Resources = Bytes(10, 0)}, {1, 2});
  // The resource bytes start at 34, after the header, an empty mode block and their own length, so
  // 6 of the 10 remain.
  Short.resize(40);
  Bytes CutHeader = PSDFile({}, {1, 2});
  CutHeader.resize(20);
  for (const Bytes& File : {Short, CutHeader}) {
    TPSDGraphic G;
    TMemoryStream S(File);
    EXPECT_THROW(G.LoadFromStream(S), EReadError);
  }
  Bytes Huge = PSDFile({.Version = 2}, {1, 2});
  // Offset 34 is 26 + 4 + 4, the start of the layer length in version 2. The length becomes
  // 0xFFFFFFFF00000000, negative if taken as signed, and must end in a read error rather than a
  // step backwards.
  std::fill_n(Huge.begin() + 34, 4, 0xFF);  // the high half of the layer block's length
  TPSDGraphic G;
  TMemoryStream S(Huge);
  EXPECT_THROW(G.LoadFromStream(S), EReadError);
}

TEST(PSD, DataThatEndEarlyLeaveTheRestZero) {
  const TDocument Grey = {.Height = 4, .Width = 2, .Mode = 1, .Compression = PackBits};
  const std::vector<Bytes> Plane = {{1, 2, 3, 4, 5, 6, 7, 8}};
  // Row byte counts that run past the data: the rows they reach are read.
  Bytes File = Document(Grey, Plane);
  // Each row is packed in 3 bytes, 12 in all, and 8 of them stay. Rows 0 and 1 are whole, row 2
  // keeps its packet byte and the 5, and row 3 has nothing.
  File.resize(File.size() - 4);
  TPSDGraphic G;
  ASSERT_EQ(LoadMessage(G, File), "");
  EXPECT_EQ(RowBytes(G, 1, 2), (Bytes{3, 4}));
  EXPECT_EQ(RowBytes(G, 2, 2), (Bytes{5, 0}));
  EXPECT_EQ(RowBytes(G, 3, 2), (Bytes{0, 0}));
  // A count far beyond the file.
  File = Document(Grey, Plane);
  // The table of four 2-byte counts starts 20 bytes before the end, and the + 1 picks the low byte
  // of the first. Row 0 still decodes from its own packet, but row 1 is then sought 255 bytes on,
  // past the end, and stays zero.
  File[File.size() - 4 * 3 - 8 + 1] = 0xFF;  // the first row's count, 0x00FF
  ASSERT_EQ(LoadMessage(G, File), "");
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{1, 2}));
  EXPECT_EQ(RowBytes(G, 1, 2), (Bytes{0, 0}));
  // A zlib stream cut short.
  std::vector<Bytes> Noise(3, Bytes(8));
  for (std::size_t K = 0; K < 3; ++K)
    for (std::size_t I = 0; I < 8; ++I) Noise[K][I] = static_cast<std::uint8_t>(K * 80 + I * 13);
  File = Document({.Channels = 3, .Height = 4, .Width = 2, .Mode = 3, .Compression = Deflate}, Noise);
  // The last four bytes of a zlib stream are its checksum, so two bytes of packed data are lost as
  // well. The load still reports no error, and the first row is intact in all planes.
  File.resize(File.size() - 6);
  ASSERT_EQ(LoadMessage(G, File), "");
  EXPECT_EQ(RowColors(G, 0), (TColors{{0, 80, 160, 255}, {13, 93, 173, 255}}));
  // A stream of each channel's own, the second cut short: the first plane
  // whole, the third zero.
  const TDocument Streams = {.Channels = 3, .Height = 4, .Width = 2, .Mode = 3, .Compression = Deflate,
                             .StreamPerChannel = true};
  File = Document(Streams, Noise);
  // This removes the third stream and the checksum of the second. The green plane is left out of
  // the checks below; red must be whole and blue zero.
  File.resize(File.size() - Zipped(Noise[2]).size() - 4);
  ASSERT_EQ(LoadMessage(G, File), "");
  for (int Y = 0; Y < 4; ++Y) {
    EXPECT_EQ(RGBA(G, 1, Y)[0], Noise[0][2 * Y + 1]);
    EXPECT_EQ(RGBA(G, 1, Y)[2], 0u);
  }
  // A channel's stream followed by bytes that are none.
  File = Document(Streams, Noise);
  // Missing data leave zeros without an error, but wrong data are reported: 0xFF cannot begin a
  // zlib stream, so the third channel fails although the first two are good.
  File.resize(File.size() - Zipped(Noise[2]).size());
  File.insert(File.end(), 20, 0xFF);
  EXPECT_EQ(LoadMessage(G, File), Format(gesCompression, {"PSD or PDD"}));
  // Data that are no zlib stream.
  EXPECT_EQ(LoadMessage(G, PSDFile({.Height = 4, .Width = 2, .Mode = 1, .Compression = Deflate}, Bytes(20, 0xFF))),
            Format(gesCompression, {"PSD or PDD"}));
}

TEST(PSD, EmptyPictures) {
  TPSDGraphic G;
  // PSDFile is called directly because ImageData divides by Height. An empty picture needs no
  // data, not even a table of row counts, and must not be reported as too short.
  ASSERT_EQ(LoadMessage(G, PSDFile({.Height = 0, .Width = 5, .Compression = PackBits}, {})), "");
  EXPECT_TRUE(G.Empty());
  ASSERT_EQ(LoadMessage(G, PSDFile({.Channels = 3, .Height = 3, .Width = 0, .Mode = 3}, {})), "");
  EXPECT_TRUE(G.Empty());
}

}  // namespace
