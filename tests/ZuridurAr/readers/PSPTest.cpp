/*
 * Writes small Paint Shop Pro files in memory, loads them through TPSPGraphic and compares pixels,
 * properties and messages with what went in. File lays out the whole file from a TFile: signature
 * and version, attributes, an optional palette, an optional composite bank and the layers.
 * LayerBlock and CompositeBank wrap the channels they are given through Channel, which packs the
 * data and adds the lengths. Block and Chunk hold most of the differences between version 3 and
 * the later layouts, so the tests can run one picture through several versions.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/PSP.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace {

// A writer of the few Paint Shop Pro structures the cases need.

void Append(Bytes& B, const Bytes& More) { B.insert(B.end(), More.begin(), More.end()); }

// Version 3 writes two lengths, equal here, which makes a header of 14 bytes; later versions write
// one and have 10. Both count the data alone, without the header.
Bytes Block(int Version, std::uint16_t ID, const Bytes& Data) {
  Bytes B{'~', 'B', 'K', 0};
  PutUInt16LE(B, ID);
  if (Version == 3) PutUInt32LE(B, static_cast<std::uint32_t>(Data.size()));  // initial length
  PutUInt32LE(B, static_cast<std::uint32_t>(Data.size()));
  Append(B, Data);
  return B;
}

// Later versions open structures with the length of their chunk.
Bytes Chunk(int Version, const Bytes& Data) {
  Bytes B;
  // The length includes its own four bytes, hence the + 4. In version 3 the data go through
  // unchanged, so callers need not ask about the version.
  if (Version > 3) PutUInt32LE(B, static_cast<std::uint32_t>(Data.size() + 4));
  Append(B, Data);
  return B;
}

// Values other than 1 and 2 return the data as they are. That serves uncompressed files and also
// lets the refusal cases write a compression number that has no packer here.
Bytes Packed(int Compression, const Bytes& Data) {
  if (Compression == 1) {  // runs of three or more equal bytes (128 + count, value), copies between them
    Bytes B;
    for (std::size_t I = 0; I < Data.size();) {
      // Counts the equal bytes from At on, stopping at 127 because 128 + 127 is the largest count
      // byte. It is also used to look ahead while a copy is being gathered.
      const auto RunAt = [&](std::size_t At) {
        std::size_t N = 1;
        while (At + N < Data.size() && N < 127 && Data[At + N] == Data[At]) ++N;
        return N;
      };
      if (const std::size_t Run = RunAt(I); Run >= 3) {
        B.insert(B.end(), {static_cast<std::uint8_t>(128 + Run), Data[I]});
        I += Run;
        continue;
      }
      // A copy ends where a run of three or more begins; a pair stays inside, as a run packet
      // would take two bytes as well. For example, 5, 5, 5, 5, 1, 2 is packed as 132, 5, then 2,
      // 1, 2. N is at least 1, so the loop moves on.
      std::size_t N = 1;
      while (I + N < Data.size() && N < 127 && RunAt(I + N) < 3) ++N;
      B.push_back(static_cast<std::uint8_t>(N));
      B.insert(B.end(), Data.begin() + I, Data.begin() + I + N);
      I += N;
    }
    return B;
  }
  if (Compression == 2) {
    // Size goes in as the room available and comes back as the length used. Empty data still give
    // a short zlib stream, so a channel without pixels has some packed bytes under this
    // compression.
    uLongf Size = compressBound(Data.size());
    Bytes B(Size);
    compress(B.data(), &Size, Data.data(), Data.size());
    B.resize(Size);
    return B;
  }
  return Data;
}

struct TChannelData {
  std::uint16_t ChannelType;  // 0 composite, 1 red, 2 green, 3 blue
  // Unpacked samples, row after row. They may be fewer or more than the layer needs, which several
  // cases rely on.
  Bytes Data;
  std::uint16_t BitmapType = 0;  // 0 pixels, 1 transparency
};

Bytes Channel(int Version, int Compression, const TChannelData& C) {
  const Bytes P = Packed(Compression, C.Data);
  Bytes Info;
  // The packed length comes first, then the unpacked one, and the bitmap type comes before the
  // channel type, the reverse of their order in TChannelData. The chunk covers these fields alone;
  // the packed bytes follow it inside the block.
  PutUInt32LE(Info, static_cast<std::uint32_t>(P.size()));
  PutUInt32LE(Info, static_cast<std::uint32_t>(C.Data.size()));
  PutUInt16LE(Info, C.BitmapType);
  PutUInt16LE(Info, C.ChannelType);
  Bytes Data = Chunk(Version, Info);
  Append(Data, P);
  return Block(Version, 5, Data);
}

struct TLayer {
  std::int32_t Left = 0, Top = 0, Width = 2, Height = 2;
  std::vector<TChannelData> Channels;
  // Flags 1 makes the layer visible and 0 hides it. Type 255 never reaches the file: LayerBlock
  // puts 0 in its place for version 3 and 1 for later versions.
  std::uint8_t Opacity = 255, Flags = 1, Type = 255;  // 255: the raster type of the version
};

Bytes LayerBlock(int Version, int Compression, const TLayer& L) {
  Bytes Info{L.Type != 255 ? L.Type : std::uint8_t(Version == 3 ? 0 : 1)};
  // Two rectangles of left, top, right and bottom. The first places the layer in the picture, with
  // right and bottom just past the last pixel; the second has the same size but starts at 0, 0. A
  // layer at 1, 1 of one pixel gives 1, 1, 2, 2 and 0, 0, 1, 1.
  for (std::int32_t V : {L.Left, L.Top, L.Left + L.Width, L.Top + L.Height, 0, 0, L.Width, L.Height})
    PutUInt32LE(Info, static_cast<std::uint32_t>(V));
  Info.insert(Info.end(), {L.Opacity, 0, L.Flags});
  // The type, two rectangles and three bytes make 36; the remaining fields are zero. The padding
  // fixes where the counts begin in version 3, which has no chunk length to tell.
  Info.resize(115);
  Bytes Counts;
  PutUInt16LE(Counts, 1);
  PutUInt16LE(Counts, static_cast<std::uint16_t>(L.Channels.size()));
  Bytes Data;
  if (Version == 3) {
    Data.resize(256);  // the name
    Append(Data, Info);
    Append(Data, Counts);
  } else {
    // Later versions give the name its own length and put it in one chunk with the fixed fields,
    // so the offsets of those fields depend on the name. The counts have a chunk of their own.
    Bytes Named;
    PutUInt16LE(Named, 3);
    Append(Named, {'T', 'o', 'p'});
    Append(Named, Info);
    Append(Data, Chunk(Version, Named));
    Append(Data, Chunk(Version, Counts));
  }
  // The channel blocks lie inside the layer block, so its length covers them and a reader can pass
  // over a layer it does not draw.
  for (const TChannelData& C : L.Channels) Append(Data, Channel(Version, Compression, C));
  return Block(Version, 4, Data);
}

struct TFile {
  int Version = 5;
  std::uint32_t Width = 2, Height = 2;
  std::uint16_t BitDepth = 24, Compression = 0;
  bool Grey = false;
  double Resolution = 72;
  std::uint8_t Unit = 1;
  std::vector<Bytes> Palette;  // red, green, blue entries
  // A number other than zero is written in place of the real count, so a case can claim more
  // entries than the block holds.
  std::uint32_t PaletteCount = 0;  // 0: the entries' count
  Bytes Composite;  // a whole composite image bank block, or nothing
  std::vector<TLayer> Layers;
};

Bytes File(const TFile& F) {
  // The signature has 27 characters, and the zeros after it fill the field to 32 bytes. The two
  // version words follow, so the file header is 36 bytes long.
  Bytes B(32);
  const std::string Signature = "Paint Shop Pro Image File\n\x1a";
  std::copy(Signature.begin(), Signature.end(), B.begin());
  PutUInt16LE(B, static_cast<std::uint16_t>(F.Version));
  PutUInt16LE(B, 0);
  Bytes A;
  PutUInt32LE(A, F.Width);
  PutUInt32LE(A, F.Height);
  std::uint64_t Resolution;
  // The bits of the double are copied into an integer and written low half first, which gives the
  // little-endian form the file needs whatever the byte order of the machine.
  std::memcpy(&Resolution, &F.Resolution, 8);
  PutUInt32LE(A, static_cast<std::uint32_t>(Resolution));
  PutUInt32LE(A, static_cast<std::uint32_t>(Resolution >> 32));
  A.push_back(F.Unit);
  PutUInt16LE(A, F.Compression);
  PutUInt16LE(A, F.BitDepth);
  // 21 bytes are written so far: 4 + 4 + 8 + 1 + 2 + 2. The padding brings the grey flag to offset
  // 27, and the next resize gives the attributes their full length for the version.
  A.resize(27);
  A.push_back(F.Grey ? 1 : 0);
  A.resize(F.Version == 3 ? 38 : 42);
  Append(B, Block(F.Version, 0, Chunk(F.Version, A)));
  if (!F.Palette.empty()) {
    Bytes P;
    PutUInt32LE(P, F.PaletteCount ? F.PaletteCount : static_cast<std::uint32_t>(F.Palette.size()));
    // TFile lists entries as red, green, blue, but the file stores blue, green, red and a fourth
    // byte.
    for (const Bytes& E : F.Palette) Append(P, {E[2], E[1], E[0], 0});
    Append(B, Block(F.Version, 2, Chunk(F.Version, P)));
  }
  Append(B, F.Composite);
  Bytes Layers;
  for (const TLayer& L : F.Layers) Append(Layers, LayerBlock(F.Version, F.Compression, L));
  // The layer bank is written even when there are no layers, and it comes after the composite
  // bank, so a reader meets the composite first.
  Append(B, Block(F.Version, 3, Layers));
  return B;
}

// A composite image bank with one full composite of Width x Height.
Bytes CompositeBank(int Version, std::uint32_t Width, std::uint32_t Height, std::uint16_t Compression,
                    const std::vector<TChannelData>& Channels) {
  Bytes Attributes;
  PutUInt32LE(Attributes, Width);
  PutUInt32LE(Attributes, Height);
  PutUInt16LE(Attributes, 24);
  PutUInt16LE(Attributes, Compression);
  PutUInt16LE(Attributes, 1);
  PutUInt32LE(Attributes, 1 << 24);
  PutUInt16LE(Attributes, 0);  // the full composite, not a thumbnail
  Bytes Counts;
  PutUInt16LE(Counts, 1);
  PutUInt16LE(Counts, static_cast<std::uint16_t>(Channels.size()));
  Bytes Image = Chunk(Version, Counts);
  for (TChannelData C : Channels) {
    // Inside a composite the bitmap types lie 8 higher: pixels are 8 and transparency is 9. The
    // loop takes each channel by value, so the caller's list keeps the layer numbering.
    C.BitmapType = static_cast<std::uint16_t>(C.BitmapType + 8);
    Append(Image, Channel(Version, Compression, C));
  }
  Bytes Bank;
  PutUInt32LE(Bank, 1);
  Bank = Chunk(Version, Bank);
  // The bank describes its image first and holds the data after it, in two blocks side by side.
  // The compression given here belongs to the composite and may differ from the file's.
  Append(Bank, Block(Version, 17, Chunk(Version, Attributes)));
  Append(Bank, Block(Version, 9, Image));
  return Block(Version, 16, Bank);
}

// The red, green and blue planes of a 2 x 2 picture, and its BGR rows.
const std::vector<TChannelData> RGBPlanes = {{1, {10, 11, 12, 13}}, {2, {20, 21, 22, 23}}, {3, {30, 31, 32, 33}}};
const Bytes BGRRow0 = {30, 20, 10, 31, 21, 11}, BGRRow1 = {32, 22, 12, 33, 23, 13};

std::string Loaded(TPSPGraphic& G, const TFile& F) { return LoadMessage(G, File(F)); }

}  // namespace

TEST(PSP, CanLoadReadsTheSignatureAndVersion) {
  struct {
    const char* Name;
    std::string Signature;
    std::uint16_t Version;
    bool Expected;
  } const Cases[] = {
      {"as written", "Paint Shop Pro Image File\n\x1a", 5, true},
      {"letter case", "PAINT shop pro image file", 3, true},
      {"anything after 25 characters", "Paint Shop Pro Image FileXYZ", 12, true},
      {"version 2", "Paint Shop Pro Image File", 2, false},
      {"other signature", "Paint Shop Pro Image Fil_", 5, false},
  };
  for (const auto& Case : Cases) {
    // One stray byte before the file and a start at position 1 show that CanLoad reads from the
    // current position, not from the beginning, and then puts the position back.
    Bytes Data{0x55};
    Append(Data, Bytes(Case.Signature.begin(), Case.Signature.end()));
    // The stray byte and the 32-byte signature field make 33, so the version lands where CanLoad
    // looks for it, however long the signature of the case is.
    Data.resize(33);
    PutUInt16LE(Data, Case.Version);
    Data.resize(40);
    TMemoryStream S(Data);
    S.SetPosition(1);
    EXPECT_EQ(TPSPGraphic::CanLoad(S), Case.Expected) << Case.Name;
    EXPECT_EQ(S.Position(), 1) << Case.Name;
  }
  Bytes HeaderOnly = File({});
  // 36 bytes are the signature field and the two version words, good in themselves. The refusal
  // rests on there being nothing after them.
  HeaderOnly.resize(36);
  TMemoryStream S(HeaderOnly);
  EXPECT_FALSE(TPSPGraphic::CanLoad(S)) << "a file holds more than its header";
}

TEST(PSP, PropertiesOfTheAttributes) {
  // Unit 2 is a resolution per centimetre, so 100 becomes 100 * 2.54 = 254 per inch. Depth 16 and
  // compression 7 give unknown properties with zero samples and no failure here, although loading
  // refuses such depths.
  struct {
    TFile File;
    TColorScheme Model;
    int SampleBits, SampleCount;
    TCompressionType Compression;
    float Resolution;
  } const Cases[] = {
      {{.Version = 3, .BitDepth = 24, .Compression = 1}, csRGB, 8, 3, ctRLE, 72},
      {{.Version = 4, .BitDepth = 8, .Compression = 2, .Grey = true}, csG, 8, 1, ctLZ77, 72},
      {{.Version = 5, .BitDepth = 4, .Resolution = 100, .Unit = 2}, csIndexed, 4, 1, ctNone, 254},
      {{.Version = 9, .BitDepth = 1, .Compression = 3}, csIndexed, 1, 1, ctJPEG, 72},
      {{.Version = 6, .BitDepth = 16, .Compression = 7}, csUnknown, 0, 0, ctUnknown, 72},
  };
  for (const auto& Case : Cases) {
    TPSPGraphic G;
    TFile F = Case.File;
    F.Width = 300;
    F.Height = 7;
    TMemoryStream S(File(F));
    ASSERT_TRUE(G.ReadImageProperties(S, 0));
    const TImageProperties& P = G.ImageProperties();
    const std::string Label = "version " + std::to_string(F.Version);
    EXPECT_EQ(P.FormatVersion, std::uint32_t(F.Version)) << Label;
    EXPECT_EQ(P.ImageWidth, 300u) << Label;
    EXPECT_EQ(P.ImageHeight, 7u) << Label;
    EXPECT_EQ(P.ColorModel, Case.Model) << Label;
    EXPECT_EQ(P.SampleBits, Case.SampleBits) << Label;
    EXPECT_EQ(P.SampleCount, Case.SampleCount) << Label;
    EXPECT_EQ(P.PixelBits, Case.SampleBits * Case.SampleCount) << Label;
    EXPECT_EQ(P.CompressionKind, Case.Compression) << Label;
    EXPECT_FLOAT_EQ(P.ResolutionX, Case.Resolution) << Label;
    EXPECT_FLOAT_EQ(P.ResolutionY, Case.Resolution) << Label;
  }
}

// The layouts of versions 3 to 7 (later ones share version 4's), each
// compression: the same 24-bit picture.
TEST(PSP, EveryVersionAndCompression) {
  for (int Version = 3; Version <= 7; ++Version)
    for (std::uint16_t Compression = 0; Compression <= 2; ++Compression) {
      TPSPGraphic G;
      const std::string Label = std::to_string(Version) + "/" + std::to_string(Compression);
      ASSERT_EQ(Loaded(G, {.Version = Version, .Compression = Compression, .Layers = {{.Channels = RGBPlanes}}}), "")
          << Label;
      EXPECT_EQ(G.PixelFormat(), pf24bit) << Label;
      EXPECT_EQ(RowBytes(G, 0, 6), BGRRow0) << Label;
      EXPECT_EQ(RowBytes(G, 1, 6), BGRRow1) << Label;
    }
}

TEST(PSP, IndexedAndGreyPictures) {
  const std::vector<Bytes> Palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  // Nine 1-bit pixels fill two bytes and three 4-bit pixels do too, yet each stored row takes
  // four. The 0xEE filler would appear in the second row if the padding were not skipped. At 8
  // bits there is no padding, so an odd width of 3 would shift the second row if some were
  // assumed.
  struct {
    const char* Name;
    TFile File;
    TPixelFormat Format;
    std::size_t RowBytes;
    Bytes Row0, Row1;
  } const Cases[] = {
      // Rows of 1- and 4-bit channels are padded to 32 bits.
      {"1 bit, width 9",
       {.Width = 9, .BitDepth = 1, .Palette = Palette,
        .Layers = {{.Width = 9, .Channels = {{0, {0xA5, 0x80, 0xEE, 0xEE, 0x5A, 0x00, 0xEE, 0xEE}}}}}},
       pf1bit, 2, {0xA5, 0x80}, {0x5A, 0x00}},
      {"4 bits, width 3",
       {.Width = 3, .BitDepth = 4, .Compression = 1, .Palette = Palette,
        .Layers = {{.Width = 3, .Channels = {{0, {0x01, 0x20, 0xEE, 0xEE, 0x32, 0x10, 0xEE, 0xEE}}}}}},
       pf4bit, 2, {0x01, 0x20}, {0x32, 0x10}},
      {"8 bits, rows not padded",
       {.Width = 3, .BitDepth = 8, .Compression = 2, .Palette = Palette,
        .Layers = {{.Width = 3, .Channels = {{0, {0, 1, 2, 3, 2, 1}}}}}},
       pf8bit, 3, {0, 1, 2}, {3, 2, 1}},
      {"grey without palette",
       {.Width = 3, .BitDepth = 8, .Grey = true, .Layers = {{.Width = 3, .Channels = {{0, {0, 128, 255, 1, 2, 3}}}}}},
       pf8bit, 3, {0, 128, 255}, {1, 2, 3}},
  };
  for (const auto& Case : Cases) {
    TPSPGraphic G;
    ASSERT_EQ(Loaded(G, Case.File), "") << Case.Name;
    EXPECT_EQ(G.PixelFormat(), Case.Format) << Case.Name;
    EXPECT_EQ(RowBytes(G, 0, Case.RowBytes), Case.Row0) << Case.Name;
    EXPECT_EQ(RowBytes(G, 1, Case.RowBytes), Case.Row1) << Case.Name;
  }
  // The indexes below pick cases by their place in the table, the grey one and the 8-bit one, so
  // the order of the table matters.
  TPSPGraphic Grey;
  ASSERT_EQ(Loaded(Grey, Cases[3].File), "");
  EXPECT_EQ(RGBA(Grey, 1, 0), (std::vector<unsigned>{128, 128, 128, 255})) << "a grey ramp";
  TPSPGraphic Indexed;
  ASSERT_EQ(Loaded(Indexed, Cases[2].File), "");
  // Pixel 2 has index 2, the blue entry. It would come out red if the stored blue, green, red
  // order were not turned round.
  EXPECT_EQ(RGBA(Indexed, 2, 0), (std::vector<unsigned>{0, 0, 255, 255}));
}

TEST(PSP, PalettesBeyond256EntriesKeepTheFirst256) {
  std::vector<Bytes> Palette(300, Bytes{1, 2, 3});
  // Entry 7 is the one that differs, so the pixel shows that the first entries are kept in place
  // when the extra 44 are dropped.
  Palette[7] = {70, 80, 90};
  TPSPGraphic G;
  ASSERT_EQ(Loaded(G, {.Width = 1, .Height = 1, .BitDepth = 8, .Palette = Palette,
                       .Layers = {{.Width = 1, .Height = 1, .Channels = {{0, {7}}}}}}),
            "");
  EXPECT_EQ(RGBA(G, 0, 0), (std::vector<unsigned>{70, 80, 90, 255}));
  TPSPGraphic Claiming;
  // 0x40000000 entries of four bytes are 2^32 bytes, which is zero in 32-bit arithmetic, so the
  // count has to be limited before it is multiplied. The one real entry must still be read.
  ASSERT_EQ(Loaded(Claiming, {.Width = 1, .Height = 1, .BitDepth = 8, .Palette = {{70, 80, 90}},
                              .PaletteCount = 0x40000000,
                              .Layers = {{.Width = 1, .Height = 1, .Channels = {{0, {0}}}}}}),
            "")
      << "a count beyond the block reads what the block holds";
  EXPECT_EQ(RGBA(Claiming, 0, 0), (std::vector<unsigned>{70, 80, 90, 255}));
}

// What the author saw: the visible raster layers drawn bottom first, each at
// its place with its opacity and transparency; a full composite, when the
// file holds one, instead.
TEST(PSP, LayersAreDrawnInOrder) {
  const TLayer Background{.Width = 2, .Height = 2, .Channels = RGBPlanes};
  const TLayer Red{.Left = 1, .Top = 1, .Width = 1, .Height = 1, .Channels = {{1, {200}}, {2, {0}}, {3, {0}}}};
  TLayer HalfRed = Red;
  // Opacity 128 of 255 mixes the layer with the pixel below: red 13 + (200 - 13) * 128 / 255 is
  // 107, green 23 * 127 / 255 is 11 and blue 33 * 127 / 255 is 16.
  HalfRed.Opacity = 128;
  TLayer Hidden = Red;
  Hidden.Flags = 0;
  // A black row whose mask is opaque at the first pixel and clear at the second. It is one row
  // high, so the bottom right pixel of the background must stay.
  TLayer Masked{.Width = 2, .Height = 1, .Channels = {{1, {0, 0}}, {2, {0, 0}}, {3, {0, 0}}, {0, {255, 0}, 1}}};
  TLayer Vector = Red;
  Vector.Type = 3;
  // Each case looks at two corners. Red covers the bottom right alone, so the top left shows what
  // lies beneath, or alpha 0 when there is no background. A composite replaces the layers if it
  // has the size of the picture; the 1 x 1 one is passed over.
  struct {
    const char* Name;
    TFile File;
    std::vector<unsigned> TopLeft, BottomRight;
  } const Cases[] = {
      {"opaque layer on top", {.Layers = {Background, Red}}, {10, 20, 30, 255}, {200, 0, 0, 255}},
      {"half opacity", {.Layers = {Background, HalfRed}}, {10, 20, 30, 255}, {107, 11, 16, 255}},
      {"hidden layer", {.Layers = {Background, Hidden}}, {10, 20, 30, 255}, {13, 23, 33, 255}},
      {"vector layer", {.Layers = {Background, Vector}}, {10, 20, 30, 255}, {13, 23, 33, 255}},
      {"transparency mask", {.Layers = {Background, Masked}}, {0, 0, 0, 255}, {13, 23, 33, 255}},
      {"layer alone, not covering", {.Layers = {Red}}, {0, 0, 0, 0}, {200, 0, 0, 255}},
      {"composite instead of layers",
       {.Composite = CompositeBank(5, 2, 2, 2, {{1, {1, 1, 1, 99}}, {2, {2, 2, 2, 98}}, {3, {3, 3, 3, 97}}}),
        .Layers = {Background, Red}},
       {1, 2, 3, 255}, {99, 98, 97, 255}},
      {"thumbnail-sized composite ignored",
       {.Composite = CompositeBank(5, 1, 1, 0, {{1, {1}}, {2, {2}}, {3, {3}}}), .Layers = {Background, Red}},
       {10, 20, 30, 255}, {200, 0, 0, 255}},
  };
  for (const auto& Case : Cases) {
    TPSPGraphic G;
    ASSERT_EQ(Loaded(G, Case.File), "") << Case.Name;
    EXPECT_EQ(RGBA(G, 0, 0), Case.TopLeft) << Case.Name;
    EXPECT_EQ(RGBA(G, 1, 1), Case.BottomRight) << Case.Name;
  }
  TPSPGraphic Layered;
  ASSERT_EQ(Loaded(Layered, Cases[5].File), "");
  EXPECT_EQ(Layered.AlphaFormat(), afDefined) << "uncovered pixels are transparent";
}

TEST(PSP, Refusals) {
  // The file in the last case has no pixel data at all, and its 60000 x 60000 pixels must be
  // refused with the too-short message before memory is spent on them.
  struct {
    const char* Name;
    TFile File;
    std::string Message;
  } const Cases[] = {
      {"bit depth 16", {.BitDepth = 16, .Layers = {{.Channels = RGBPlanes}}},
       "Format de couleur invalide dans le fichier PSP."},
      {"JPEG", {.Compression = 3, .Layers = {{.Channels = RGBPlanes}}},
       "Ne peux pas charger l'image. Le procédé de compression n'est pas supporté par les fichiers PSP."},
      {"unknown compression", {.Compression = 9, .Layers = {{.Channels = RGBPlanes}}},
       "Ne peux pas charger l'image. Le procédé de compression n'est pas supporté par les fichiers PSP."},
      {"more pixels than the data can make", {.Width = 60000, .Height = 60000, .Compression = 2}, TooShort("PSP", 60000, 60000)},
  };
  for (const auto& Case : Cases) {
    TPSPGraphic G;
    EXPECT_EQ(Loaded(G, Case.File), Case.Message) << Case.Name;
  }
  Bytes NotOurs = File({});
  // One wrong letter at the start of an otherwise good file must be enough to refuse it.
  NotOurs[0] = 'X';
  EXPECT_EQ(LoadError<TPSPGraphic>(NotOurs),
            "Ne peux pas charger l'image. Format de fichier PSP invalide ou inattendue.");
}

// Channels that do not fit what the layer says: nothing is read or written
// outside a buffer, and what the data do not give stays zero.
TEST(PSP, ChannelsThatDoNotFitTheirLayer) {
  // The picture has 4 pixels per channel. A missing blue channel leaves every third byte 0, two
  // values fill one row and leave the other zero, and 50 values are used up to the fourth. Channel
  // type 7 belongs to no colour and must not disturb the others.
  struct {
    const char* Name;
    TFile File;
    Bytes Row0, Row1;
  } const Cases[] = {
      {"no blue channel", {.Layers = {{.Channels = {RGBPlanes[0], RGBPlanes[1]}}}}, {0, 20, 10, 0, 21, 11}, {0, 22, 12, 0, 23, 13}},
      {"one row only", {.Compression = 1, .Layers = {{.Channels = {{1, {1, 2}}, {2, {3, 4}}, {3, {5, 6}}}}}},
       {5, 3, 1, 6, 4, 2}, {0, 0, 0, 0, 0, 0}},
      {"more data than the layer", {.Layers = {{.Channels = {{1, Bytes(50, 7)}, {2, Bytes(50, 8)}, {3, Bytes(50, 9)}}}}},
       {9, 8, 7, 9, 8, 7}, {9, 8, 7, 9, 8, 7}},
      {"unknown channel type", {.Layers = {{.Channels = {RGBPlanes[0], RGBPlanes[1], RGBPlanes[2], {7, Bytes(4, 1)}}}}},
       BGRRow0, BGRRow1},
  };
  for (const auto& Case : Cases) {
    TPSPGraphic G;
    ASSERT_EQ(Loaded(G, Case.File), "") << Case.Name;
    EXPECT_EQ(RowBytes(G, 0, 6), Case.Row0) << Case.Name;
    EXPECT_EQ(RowBytes(G, 1, 6), Case.Row1) << Case.Name;
  }
  // A layer far larger than the picture and its data: only what the data
  // can make is held.
  TPSPGraphic Huge;
  // The right edge, 2000000000, fits in 32 signed bits, but the area is 4 * 10^18, which does not.
  // A buffer sized by the layer could not be had, so the reader must hold no more than the few
  // bytes given.
  EXPECT_EQ(Loaded(Huge, {.Layers = {{.Width = 2000000000, .Height = 2000000000, .Channels = RGBPlanes}}}), "");
}

// Layers are drawn from their data only: a layer without channel data
// shows nothing (a file of many such layers would otherwise cost their area
// each), a layer whose data end early is drawn as far as they reach, and a
// picture that no data draw is refused.
TEST(PSP, LayersAreDrawnFromTheirData) {
  const TLayer Background{.Width = 2, .Height = 2, .Channels = RGBPlanes};
  const TLayer Empty{.Width = 2, .Height = 2};
  const TLayer NoBytes{.Width = 2, .Height = 2, .Channels = {{1, {}}, {2, {}}, {3, {}}}};
  const TLayer OneRow{.Width = 2, .Height = 2, .Channels = {{1, {200, 201}}, {2, {0, 0}}, {3, {0, 0}}}};
  // Red and green reach the third pixel, the bottom left, which becomes (202, 0, 0) as there is no
  // blue. The fourth has no data, so the background must show through rather than black.
  const TLayer ThreePixels{.Width = 2, .Height = 2, .Channels = {{1, {200, 201, 202}}, {2, {0, 0, 0}}}};
  struct {
    const char* Name;
    TFile File;
    std::vector<unsigned> BottomLeft, BottomRight;
  } const Cases[] = {
      {"no channels", {.Layers = {Background, Empty}}, {12, 22, 32, 255}, {13, 23, 33, 255}},
      {"channels of no bytes", {.Layers = {Background, NoBytes}}, {12, 22, 32, 255}, {13, 23, 33, 255}},
      {"a composite without data: the layers",
       {.Composite = CompositeBank(5, 2, 2, 0, {}), .Layers = {Background, Empty}}, {12, 22, 32, 255},
       {13, 23, 33, 255}},
      {"one row of data", {.Layers = {Background, OneRow}}, {12, 22, 32, 255}, {13, 23, 33, 255}},
      {"three pixels of data", {.Layers = {Background, ThreePixels}}, {202, 0, 0, 255}, {13, 23, 33, 255}},
  };
  for (std::uint16_t Compression = 0; Compression <= 2; ++Compression)
    for (const auto& Case : Cases) {
      TFile F = Case.File;
      // This sets the compression of the layers. The composite in the table was built beforehand
      // and keeps its own, uncompressed.
      F.Compression = Compression;
      const std::string Label = std::string(Case.Name) + ", compression " + std::to_string(Compression);
      TPSPGraphic G;
      ASSERT_EQ(Loaded(G, F), "") << Label;
      EXPECT_EQ(RGBA(G, 0, 1), Case.BottomLeft) << Label;
      EXPECT_EQ(RGBA(G, 1, 1), Case.BottomRight) << Label;
    }
  TLayer OneMaskedRow = OneRow;
  // The mask is as short as the colours, one row of full opacity. The second row then has neither
  // colour nor mask and must stay transparent.
  OneMaskedRow.Channels.push_back({0, {255, 255}, 1});
  TPSPGraphic G;
  EXPECT_EQ(Loaded(G, {.Layers = {OneMaskedRow}}), "");
  EXPECT_EQ(RGBA(G, 0, 0), (std::vector<unsigned>{200, 0, 0, 255}));
  EXPECT_EQ(RGBA(G, 0, 1), (std::vector<unsigned>{0, 0, 0, 0})) << "past the data, nothing is drawn";
  // Nothing the file holds draws the picture.
  std::vector<TLayer> Many(500, Empty);
  // Three ways to have no pixels: 500 layers without channels, no layers at all, and channels
  // without bytes. Each must end in the too-short message, not in an empty picture.
  for (const TFile& F : {TFile{.Compression = 2, .Layers = Many}, TFile{.Compression = 1}, TFile{.Layers = {NoBytes}}})
    EXPECT_EQ(Loaded(G, F), TooShort("PSP", 2, 2));
}

// Layers larger than the picture, reaching out of it on every side, and
// more rows than a read of the file holds: each layer's channels are
// decoded side by side, the columns outside the picture passed over. The
// top layer's transparency is all or nothing, so each pixel is one
// layer's.
TEST(PSP, LayersLargerThanThePicture) {
  const std::int32_t Width = 300, Height = 250;
  const auto Value = [](std::int32_t X, std::int32_t Y, std::int32_t Plane) {
    // Adding the seed to X moves the pattern sideways, so the two layers differ at the same place
    // and a pixel taken from the wrong one is noticed.
    return static_cast<std::uint8_t>(X % 40 < 20 ? X / 9 * 31 + Y * 3 + Plane * 50 : (X * X + Y * 7) * (Plane + 3) >> 2);
  };
  const auto Planes = [&](std::int32_t W, std::int32_t H, std::int32_t Seed, bool Mask) {
    std::vector<TChannelData> Channels;
    // The fourth plane is the mask, a chequerboard of fields 13 wide and 7 high with values 0 and
    // 255. It is stored as channel type 0 with bitmap type 1, while the colours get the types 1 to
    // 3.
    for (std::int32_t P = 0; P < (Mask ? 4 : 3); ++P) {
      Bytes Data;
      for (std::int32_t Y = 0; Y < H; ++Y)
        for (std::int32_t X = 0; X < W; ++X)
          Data.push_back(P == 3 ? ((X / 13 + Y / 7) % 2 ? 255 : 0) : Value(X + Seed, Y, P));
      Channels.push_back({static_cast<std::uint16_t>(P == 3 ? 0 : P + 1), Data, static_cast<std::uint16_t>(P == 3)});
    }
    return Channels;
  };
  // Covers columns -5 to 303 and rows -3 to 250 of a picture that ends at 299 and 249, so it
  // sticks out on all four sides and leaves no pixel uncovered.
  const TLayer Bottom{.Left = -5, .Top = -3, .Width = Width + 9, .Height = Height + 4,
                      .Channels = Planes(Width + 9, Height + 4, 0, false)};
  // Covers columns 40 to 439 and rows -20 to 209, so it starts inside the picture and leaves it at
  // the top and on the right. Below row 209 the bottom layer is alone.
  const TLayer Top{.Left = 40, .Top = -20, .Width = 400, .Height = 230, .Channels = Planes(400, 230, 77, true)};
  for (int Version : {3, 5})
    for (std::uint16_t Compression = 0; Compression <= 2; ++Compression) {
      const std::string Label = std::to_string(Version) + "/" + std::to_string(Compression);
      TPSPGraphic G;
      unsigned Rows = 0;
      // The handler has to be set before loading. Drawing two layers must not double the count:
      // progress follows the rows of the picture, not those of the layers.
      G.OnProgress = [&](TGraphic*, TProgressStage Stage, std::uint8_t, bool, const TRect&, const std::string&) {
        Rows += Stage == psRunning;
      };
      ASSERT_EQ(Loaded(G, {.Version = Version, .Width = Width, .Height = Height, .Compression = Compression,
                           .Layers = {Bottom, Top}}),
                "")
          << Label;
      EXPECT_EQ(Rows, unsigned(Height)) << Label << ": every row reported once";
      for (std::int32_t Y = 0; Y < Height; Y += 3)
        for (std::int32_t X = 0; X < Width; X += 2) {
          const std::int32_t TX = X - Top.Left, TY = Y - Top.Top;
          // Repeats the mask formula from Planes, and the two must be changed together. The range
          // tests come first, so the divisions never see negative coordinates.
          const bool OnTop = TX >= 0 && TX < Top.Width && TY >= 0 && TY < Top.Height && (TX / 13 + TY / 7) % 2;
          // The 77 is the seed the top layer was made with. At X 54, Y 0 the top layer is at 14,
          // 20; 14 / 13 + 20 / 7 = 3 is odd, so the pixel is the top layer's and Value is asked
          // for 91, 20.
          const std::int32_t LX = OnTop ? TX + 77 : X - Bottom.Left, LY = OnTop ? TY : Y - Bottom.Top;
          ASSERT_EQ(RGBA(G, X, Y), (std::vector<unsigned>{Value(LX, LY, 0), Value(LX, LY, 1), Value(LX, LY, 2), 255}))
              << Label << " at " << X << ", " << Y;
        }
    }
}

// Every prefix of good files, every version layout, loads or fails with a
// message.
TEST(PSP, TruncatedFilesEndCleanly) {
  for (int Version : {3, 5})
    for (std::uint16_t Compression = 0; Compression <= 2; ++Compression) {
      // Version 3 gets no composite, so its layers are what is drawn; version 5 has both. The
      // second layer has a single colour channel and a half-transparent mask, so cuts also fall
      // inside blending data.
      const Bytes Whole = File({.Version = Version, .Compression = Compression,
                                .Composite = Version > 3 ? CompositeBank(Version, 2, 2, Compression, RGBPlanes) : Bytes{},
                                .Layers = {{.Channels = RGBPlanes}, {.Left = 1, .Width = 1, .Height = 1,
                                                                     .Channels = {{1, {1}}, {0, {128}, 1}}}}});
      // Cuts at every length from zero bytes to one short of the whole. The message is not
      // compared, as it depends on where the cut falls; what counts is that LoadMessage returns.
      for (std::size_t N = 0; N < Whole.size(); ++N) {
        TPSPGraphic G;
        LoadMessage(G, Bytes(Whole.begin(), Whole.begin() + N));
      }
    }
}
