#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/readers/PCD.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace {

constexpr std::size_t Sector = 2048;
constexpr std::size_t BaseOffset = 96 * Sector, GroupSize = 2304, PackSize = BaseOffset + 256 * GroupSize;

struct TPackFields {
  bool ImagePack = true, Overview = false;
  std::uint8_t Orientation = 0;  // the byte at 3586; only its low two bits count
  std::uint8_t Resolutions = 0;  // held beyond Base: its next two bits
  std::uint16_t ImageTotal = 1;
};

// The grey of the Base/16 and Base/4 pictures of every pack made here.
constexpr std::uint8_t Base16Grey = 40, Base4Grey = 60;

using TSample = std::function<std::uint8_t(std::uint32_t X, std::uint32_t Y)>;

// A flat grey stored picture of Width x Height at sector At: per pair of
// rows, two of luminance and one of each chroma plane at their centres.
void PutGrey(Bytes& P, std::size_t At, std::size_t Width, std::size_t Height, std::uint8_t Grey) {
  std::uint8_t* G = &P[At * Sector];
  for (std::size_t K = 0; K < Height / 2; ++K, G += 3 * Width) {
    std::fill_n(G, 2 * Width, Grey);
    std::fill_n(G + 2 * Width, Width / 2, 156);
    std::fill_n(G + 2 * Width + Width / 2, Width / 2, 137);
  }
}

// The three header sectors, grey Base/16 and Base/4 pictures, then the Base
// picture: luminance of 768 x 512, chroma planes of 384 x 256.
Bytes Pack(const TPackFields& F, const TSample& Luma, const TSample& C1, const TSample& C2) {
  Bytes P(PackSize, 0);
  if (F.Overview) std::memcpy(P.data(), "PCD_OPA", 7);
  P[10] = std::uint8_t(F.ImageTotal >> 8);
  P[11] = std::uint8_t(F.ImageTotal);
  if (F.ImagePack) std::memcpy(&P[Sector], "PCD_IPI", 7);
  P[3586] = std::uint8_t(F.Orientation | F.Resolutions << 2);
  PutGrey(P, 4, 192, 128, Base16Grey);
  PutGrey(P, 23, 384, 256, Base4Grey);
  for (std::uint32_t K = 0; K < 256; ++K) {
    std::uint8_t* G = &P[BaseOffset + K * GroupSize];
    for (std::uint32_t X = 0; X < 768; ++X) {
      G[X] = Luma(X, 2 * K);
      G[768 + X] = Luma(X, 2 * K + 1);
    }
    for (std::uint32_t X = 0; X < 384; ++X) {
      G[1536 + X] = C1(X, K);
      G[1920 + X] = C2(X, K);
    }
  }
  return P;
}

TSample Flat(std::uint8_t V) {
  return [V](std::uint32_t, std::uint32_t) { return V; };
}

// Neutral chroma: every pixel is grey at its luminance.
Bytes GreyPack(const TPackFields& F, const TSample& Luma) { return Pack(F, Luma, Flat(156), Flat(137)); }

// A luminance that tells where a sample came from.
std::uint8_t Place(std::uint32_t X, std::uint32_t Y) { return std::uint8_t((X * 7 + Y * 3) % 251); }

// Blue, green, red of a PhotoYCC sample, by a colour manager set up as the
// reader's.
Bytes BGROf(std::uint8_t Y, std::uint8_t C1, std::uint8_t C2) {
  TColorManager M;
  M.SetSourceColorScheme(csPhotoYCC);
  M.SetTargetColorScheme(csBGR);
  const float Weights[] = {0.2125f, 0.7154f, 0.0721f};
  M.SetYCbCrParameters(Weights, 2, 2);
  const std::uint8_t Sample[3] = {Y, C1, C2};
  Bytes Out(3);
  M.ConvertRow({&Sample[0], &Sample[1], &Sample[2]}, Out.data(), 1);
  return Out;
}

Bytes PixelAt(const TBitmap& B, int X, int Y) { return Bytes(B.ScanLine(Y) + 3 * X, B.ScanLine(Y) + 3 * X + 3); }

const std::string InvalidImage = "Ne peux pas charger l'image. Format de fichier PCD invalide ou inattendue.";

TEST(PCD, CanLoadLooksForEitherSignature) {
  Bytes Image(6145, 0);
  std::memcpy(&Image[2048], "PCD_IPI", 7);
  Bytes Overview(6145, 0);
  std::memcpy(Overview.data(), "PCD_OPA", 7);
  Bytes Lower = Image;
  std::memcpy(&Lower[2048], "pcd", 3);
  struct {
    Bytes File;
    bool Expected;
  } const Cases[] = {
      {Image, true},
      {Bytes(Image.begin(), Image.end() - 1), false},  // exactly three sectors
      {Overview, true},
      {Lower, false},
      {Bytes(6145, 0), false},
      {{}, false},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Recognises<TPCDGraphic>(Case.File), Case.Expected);
  }
  Bytes Shifted(5 + Image.size(), 0xEE);
  std::copy(Image.begin(), Image.end(), Shifted.begin() + 5);
  TMemoryStream S(Shifted);
  S.SetPosition(5);
  EXPECT_TRUE(TPCDGraphic::CanLoad(S));
  EXPECT_EQ(S.Position(), 5);
}

TEST(PCD, PropertiesByResolution) {
  Bytes Header(6144, 0);
  std::memcpy(&Header[2048], "PCD_IPI", 7);
  Header[10] = 1;
  Header[11] = 2;
  struct {
    std::uint8_t Orientation;
    std::uint32_t Frame, Width, Height;
    TCompressionType Compression;
  } const Cases[] = {
      {0, 0, 192, 128, ctNone},  {0, 1, 384, 256, ctNone},        {0, 2, 768, 512, ctNone},
      {0, 3, 1536, 1024, ctPCDHuffmann}, {0, 5, 6144, 4096, ctPCDHuffmann}, {0, 9, 6144, 4096, ctPCDHuffmann},
      {1, 2, 512, 768, ctNone},  {3, 0, 128, 192, ctNone},        {2, 2, 768, 512, ctNone},
      {0xFE, 2, 768, 512, ctNone},  // only the low two bits count
  };
  for (const auto& Case : Cases) {
    Header[3586] = Case.Orientation;
    TMemoryStream S(Header);
    TPCDGraphic G;
    ASSERT_TRUE(G.ReadImageProperties(S, Case.Frame));
    const TImageProperties& P = G.ImageProperties();
    EXPECT_EQ(P.ImageWidth, Case.Width) << Case.Frame;
    EXPECT_EQ(P.ImageHeight, Case.Height) << Case.Frame;
    EXPECT_EQ(P.Rotated, Case.Orientation % 2 == 1);
    EXPECT_EQ(P.CompressionKind, Case.Compression);
    EXPECT_EQ(P.ColorModel, csPhotoYCC);
    EXPECT_EQ(P.SampleBits, 8);
    EXPECT_EQ(P.SampleCount, 3);
    EXPECT_EQ(P.PixelBits, 24);
    EXPECT_EQ(P.ImageTotal, 258);
    EXPECT_FALSE(P.HasOverview);
  }
  // An overview pack is described at its thumbnails' size.
  std::memcpy(Header.data(), "PCD_OPA", 7);
  TMemoryStream S(Header);
  TPCDGraphic G;
  ASSERT_TRUE(G.ReadImageProperties(S, 2));
  EXPECT_TRUE(G.ImageProperties().HasOverview);
  EXPECT_EQ(G.ImageProperties().ImageWidth, 192u);
  // Neither signature; too short for three sectors.
  TMemoryStream None(Bytes(6144, 0));
  EXPECT_FALSE(G.ReadImageProperties(None, 2));
  TMemoryStream Short(Bytes(Header.begin(), Header.end() - 1));
  EXPECT_THROW(G.ReadImageProperties(Short, 2), EReadError);
}

TEST(PCD, RefusedPacks) {
  const Bytes Good = GreyPack({}, Place);
  Bytes Truncated(Good.begin(), Good.end() - 1);
  const std::string Overview = "Ne peux pas charger l'image. Les planches d'aperçu (PCD_OPA) ne sont pas supporté par les fichiers PCD.";
  struct {
    const char* What;
    Bytes File;
    std::string Message;
  } const Cases[] = {
      // Without a signature a load gives an error, not an empty picture.
      {"no signature", GreyPack({.ImagePack = false}, Place), InvalidImage},
      {"overview", GreyPack({.ImagePack = false, .Overview = true}, Place), Overview},
      {"truncated Base", Truncated, TooShort("PCD", 768, 512)},
      {"header only", Bytes(Good.begin(), Good.begin() + 3 * Sector), TooShort("PCD", 768, 512)},
  };
  for (const auto& Case : Cases) {
    TPCDGraphic G;
    EXPECT_EQ(LoadMessage(G, Case.File), Case.Message) << Case.What;
    EXPECT_TRUE(G.Empty()) << Case.What;
  }
}

TEST(PCD, GreyPackRowsInPlace) {
  TPCDGraphic G;
  ASSERT_EQ(LoadMessage(G, GreyPack({}, Place)), "");
  EXPECT_EQ(G.PixelFormat(), pf24bit);
  ASSERT_EQ(G.Width(), 768);
  ASSERT_EQ(G.Height(), 512);
  for (std::uint32_t Y : {0u, 1u, 2u, 255u, 510u, 511u})
    for (std::uint32_t X : {0u, 1u, 383u, 767u}) {
      const std::uint8_t L = Place(X, Y);
      EXPECT_EQ(PixelAt(G, X, Y), (Bytes{L, L, L})) << X << "," << Y;
    }
  // Luminance 128 at the chroma centres is grey 128.
  ASSERT_EQ(LoadMessage(G, GreyPack({}, Flat(128))), "");
  EXPECT_EQ(PixelAt(G, 100, 100), (Bytes{128, 128, 128}));
  const TImageProperties& P = G.ImageProperties();
  EXPECT_EQ(P.ImageWidth, 768u);
  EXPECT_EQ(P.ImageHeight, 512u);
  EXPECT_EQ(P.ImageTotal, 1);
}

TEST(PCD, Orientations) {
  // Where picture pixel (X, R) lands in the bitmap.
  struct {
    std::uint8_t Orientation;
    int Width, Height;
    std::function<std::pair<int, int>(int, int)> Place;
  } const Cases[] = {
      {0, 768, 512, [](int X, int R) { return std::pair{X, R}; }},
      {2, 768, 512, [](int X, int R) { return std::pair{X, R}; }},  // not turned
      // A quarter counter-clockwise: the first pixel ends bottom-left.
      {1, 512, 768, [](int X, int R) { return std::pair{R, 767 - X}; }},
      // A quarter clockwise: the first pixel ends top-right.
      {3, 512, 768, [](int X, int R) { return std::pair{511 - R, X}; }},
  };
  for (const auto& Case : Cases) {
    TPCDGraphic G;
    ASSERT_EQ(LoadMessage(G, GreyPack({.Orientation = Case.Orientation}, Place)), "");
    ASSERT_EQ(G.Width(), Case.Width);
    ASSERT_EQ(G.Height(), Case.Height);
    EXPECT_TRUE(G.ImageProperties().Rotated == (Case.Width == 512));
    for (int R : {0, 1, 300, 511})
      for (int X : {0, 2, 500, 767}) {
        const auto [BX, BY] = Case.Place(X, R);
        const std::uint8_t L = Place(X, R);
        EXPECT_EQ(PixelAt(G, BX, BY), (Bytes{L, L, L})) << int(Case.Orientation) << ": " << X << "," << R;
      }
  }
}

TEST(PCD, ChromaDoubled) {
  // C1 rows: row 0 ends in 10, 20; row 100 is all 0 and row 101 all 100,
  // so that the rows between them are 50; the last row is repeated. C2
  // stays at its centre.
  const TSample C1 = [](std::uint32_t X, std::uint32_t Y) -> std::uint8_t {
    if (Y == 0) return X == 382 ? 10 : X == 383 ? 20 : std::uint8_t(X % 200);
    if (Y == 100) return 0;
    if (Y == 101) return 100;
    return std::uint8_t(30 + Y % 50);
  };
  TPCDGraphic G;
  ASSERT_EQ(LoadMessage(G, Pack({}, Flat(128), C1, Flat(137))), "");
  struct {
    int X, Y;
    std::uint8_t C1;
  } const Cases[] = {
      {764, 0, 10}, {765, 0, 15}, {766, 0, 20}, {767, 0, 20},  // 10, 20 -> 10, 15, 20, 20
      {4, 0, 2},    {5, 0, 3},                                 // (2 + 3 + 1) / 2 rounds up
      {0, 200, 0},  {1, 200, 0},  {0, 202, 100}, {0, 201, 50}, {1, 201, 50}, {766, 201, 50}, {767, 201, 50},
      {0, 510, 30 + 255 % 50},   {0, 511, 30 + 255 % 50},     // the last row repeats the one above
      // Between rows 1 and 2 (31 and 32 everywhere): 32 at even columns,
      // and (31 + 31 + 32 + 32 + 2) / 4 = 32 at odd ones.
      {10, 3, 32},  {11, 3, 32},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(PixelAt(G, Case.X, Case.Y), BGROf(128, Case.C1, 137)) << Case.X << "," << Case.Y;
  // The second plane is C2, read the same way.
  ASSERT_EQ(LoadMessage(G, Pack({}, Flat(128), Flat(156), C1)), "");
  EXPECT_EQ(PixelAt(G, 765, 0), BGROf(128, 156, 15));
  EXPECT_EQ(PixelAt(G, 767, 201), BGROf(128, 156, 50));
}

TEST(PCD, ReadsFromTheStreamsPosition) {
  Bytes File(2000, 0xEE);
  const Bytes P = GreyPack({.Orientation = 3}, Place);
  File.insert(File.end(), P.begin(), P.end());
  TMemoryStream S(File);
  S.SetPosition(2000);
  EXPECT_TRUE(TPCDGraphic::CanLoad(S));
  TPCDGraphic G;
  G.LoadFromStream(S);
  EXPECT_EQ(PixelAt(G, 511, 0), (Bytes{Place(0, 0), Place(0, 0), Place(0, 0)}));
  EXPECT_EQ(PixelAt(G, 0, 767), (Bytes{Place(767, 511), Place(767, 511), Place(767, 511)}));
}

// 4Base and 16Base residuals. The codes of the packs made here: "0" adds
// 0, "10" adds 5, "110" takes 5, "1110" adds 100.
constexpr int ResidualOf[] = {0, 5, -5, 100};

class TBitWriter {
public:
  void Put(std::uint32_t Bits, int Count) {
    for (int I = Count - 1; I >= 0; --I) {
      if (FCount % 8 == 0) FBytes.push_back(0);
      if (Bits >> I & 1) FBytes.back() |= std::uint8_t(0x80 >> FCount % 8);
      ++FCount;
    }
  }
  void Code(int Index) { Put((1u << (Index + 1)) - 2, Index + 1); }  // Index ones, then a zero
  Bytes& Data() { return FBytes; }

private:
  Bytes FBytes;
  std::size_t FCount = 0;
};

Bytes Table(std::uint8_t LongestLength = 4) {
  Bytes T{3};
  for (int I = 0; I < 4; ++I) {
    const std::uint8_t Length = I == 3 ? LongestLength : std::uint8_t(I + 1);
    const std::uint16_t Bits = std::uint16_t(((1u << (I + 1)) - 2) << (15 - I));
    T.insert(T.end(), {std::uint8_t(Length - 1), std::uint8_t(Bits >> 8), std::uint8_t(Bits), std::uint8_t(ResidualOf[I])});
  }
  return T;
}

// A row of residuals: its plane (0 luminance, 2 and 3 chroma), its number
// (counted in luminance rows) and its codes; no padding between rows, so
// they start anywhere in a byte.
struct TResidualRow {
  std::uint32_t Plane, Row;
  std::vector<int> Codes;
};

void PutRows(TBitWriter& W, const std::vector<TResidualRow>& Rows, std::uint32_t Height) {
  for (const TResidualRow& R : Rows) {
    W.Put(0xFFFFFE, 24);
    W.Put(R.Plane << 14 | R.Row << 1, 16);
    for (int C : R.Codes) W.Code(C);
  }
  W.Put(0xFFFFFE, 24);
  W.Put(Height << 1, 16);
}

void PadToSector(Bytes& P) { P.resize((P.size() + Sector - 1) / Sector * Sector); }

// A pack holding 4Base rows, and 16Base rows after them when Rows16 is
// given: the 4Base table at sector 388, its rows from 389; the 16Base tables
// in the thirteenth sector after the one where the 4Base rows end, its rows
// from the next sector.
Bytes ResidualPack(TPackFields F, std::uint8_t Luma, const std::vector<TResidualRow>& Rows4,
                   const std::vector<TResidualRow>* Rows16 = nullptr, const Bytes& Table4 = Table()) {
  F.Resolutions = Rows16 ? 2 : 1;
  Bytes P = GreyPack(F, Flat(Luma));
  P.resize(388 * Sector, 0);
  P.insert(P.end(), Table4.begin(), Table4.end());
  PadToSector(P);
  TBitWriter W4;
  PutRows(W4, Rows4, 1024);
  P.insert(P.end(), W4.Data().begin(), W4.Data().end());
  if (Rows16) {
    P.resize(((P.size() - 1) / Sector + 13) * Sector, 0);
    const Bytes T = Table();
    for (int I = 0; I < 3; ++I) P.insert(P.end(), T.begin(), T.end());
    PadToSector(P);
    TBitWriter W16;
    PutRows(W16, *Rows16, 2048);
    P.insert(P.end(), W16.Data().begin(), W16.Data().end());
  }
  return P;
}

Bytes GreyOf(std::uint8_t V) { return {V, V, V}; }

TEST(PCD, PreferredSizeChoosesTheResolution) {
  const Bytes Base = GreyPack({}, Flat(90)), Turned = GreyPack({.Orientation = 1}, Flat(90));
  const Bytes Four = ResidualPack({}, 90, {}), TurnedFour = ResidualPack({.Orientation = 3}, 90, {});
  const std::vector<TResidualRow> None;
  const Bytes Sixteen = ResidualPack({}, 90, {}, &None);
  struct {
    const char* What;
    const Bytes& File;
    TSize Preferred;
    int Width, Height;
    std::uint8_t Grey;
  } const Cases[] = {
      {"natural size", Four, {0, 0}, 768, 512, 90},
      {"Base/16 covers", Base, {100, 128}, 192, 128, Base16Grey},
      {"Base/4 covers", Base, {193, 10}, 384, 256, Base4Grey},
      {"Base covers", Four, {768, 512}, 768, 512, 90},
      {"4Base covers", Four, {769, 512}, 1536, 1024, 90},
      {"none covers: the largest held", Four, {4000, 100}, 1536, 1024, 90},
      {"a pack without 4Base", Base, {1536, 1024}, 768, 512, 90},
      {"16Base", Sixteen, {1537, 100}, 3072, 2048, 90},
      // Turned pictures are measured as shown.
      {"turned Base/4", Turned, {256, 384}, 256, 384, Base4Grey},
      {"turned, shown too narrow", Turned, {384, 256}, 512, 768, 90},
      {"turned 4Base", TurnedFour, {1000, 1500}, 1024, 1536, 90},
  };
  for (const auto& Case : Cases) {
    TPCDGraphic G;
    G.SetPreferredSize(Case.Preferred);
    ASSERT_EQ(LoadMessage(G, Case.File), "") << Case.What;
    EXPECT_EQ(G.Width(), Case.Width) << Case.What;
    EXPECT_EQ(G.Height(), Case.Height) << Case.What;
    EXPECT_EQ(PixelAt(G, Case.Width - 1, Case.Height - 1), GreyOf(Case.Grey)) << Case.What;
    EXPECT_EQ(G.ImageProperties().CompressionKind, Case.Width * Case.Height > 768 * 512 ? ctPCDHuffmann : ctNone);
  }
}

TEST(PCD, LuminanceResiduals) {
  // Rows out of order, beside rows that must be skipped: plane 1 is not
  // used, a row past the height is ignored, chroma rows at 4Base have no
  // table, and the row number equal to the height ends the residuals.
  const std::vector<TResidualRow> Rows = {
      {0, 7, {1, 2, 3, 0, 3, 3}},
      {0, 0, {2, 2, 1}},
      {1, 3, {1, 1, 1}},
      {0, 1025, {1, 1, 1}},
      {2, 3, {1, 1, 1}},
      {0, 1023, std::vector<int>(1536, 1)},
      {0, 1024, {}},
      {0, 2, {1, 1, 1}},
  };
  TPCDGraphic G;
  G.SetPreferredSize({1536, 1024});
  ASSERT_EQ(LoadMessage(G, ResidualPack({}, 90, Rows)), "");
  ASSERT_EQ(G.Width(), 1536);
  struct {
    int X, Y;
    std::uint8_t Grey;
  } const Cases[] = {
      {0, 7, 95}, {1, 7, 85}, {2, 7, 190}, {3, 7, 90}, {4, 7, 190}, {5, 7, 190}, {6, 7, 90},
      {0, 0, 85}, {1, 0, 85}, {2, 0, 95}, {3, 0, 90},
      {0, 3, 90}, {0, 2, 90}, {0, 1, 90},
      {0, 1023, 95}, {1535, 1023, 95}, {1535, 1022, 90},
  };
  for (const auto& Case : Cases) EXPECT_EQ(PixelAt(G, Case.X, Case.Y), GreyOf(Case.Grey)) << Case.X << "," << Case.Y;
}

TEST(PCD, ResidualsClampAndStopAtUnknownCodes) {
  // Luminance 200 + 100 stays 255 and 3 - 5 stays 0. A row with a bit
  // sequence no code matches ("11110" where the longest code is "1110")
  // keeps what came before it.
  TBitWriter W;
  TPCDGraphic G;
  G.SetPreferredSize({1536, 1024});
  ASSERT_EQ(LoadMessage(G, ResidualPack({}, 200, {{0, 4, {3, 1}}})), "");
  EXPECT_EQ(PixelAt(G, 0, 4), GreyOf(255));
  EXPECT_EQ(PixelAt(G, 1, 4), GreyOf(205));
  ASSERT_EQ(LoadMessage(G, ResidualPack({}, 3, {{0, 4, {2, 4, 1, 1}}})), "");
  EXPECT_EQ(PixelAt(G, 0, 4), GreyOf(0));
  EXPECT_EQ(PixelAt(G, 1, 4), GreyOf(3));
  EXPECT_EQ(PixelAt(G, 2, 4), GreyOf(3));
}

TEST(PCD, ChromaResidualsAt16Base) {
  // A C1 row numbered 10 is chroma row 5, full-resolution row 10; rows 9
  // and 11 lie halfway to their neighbours. C2 the same at row 20.
  const std::vector<TResidualRow> Rows16 = {{2, 10, std::vector<int>(1536, 3)}, {3, 20, std::vector<int>(1536, 2)}};
  TPCDGraphic G;
  G.SetPreferredSize({3072, 2048});
  ASSERT_EQ(LoadMessage(G, ResidualPack({}, 90, {}, &Rows16)), "");
  ASSERT_EQ(G.Width(), 3072);
  EXPECT_EQ(PixelAt(G, 100, 10), BGROf(90, 255, 137));
  EXPECT_EQ(PixelAt(G, 100, 11), BGROf(90, 206, 137));  // (156 + 255 + 1) / 2
  EXPECT_EQ(PixelAt(G, 100, 12), BGROf(90, 156, 137));
  EXPECT_EQ(PixelAt(G, 3071, 20), BGROf(90, 156, 132));
  EXPECT_EQ(PixelAt(G, 0, 19), BGROf(90, 156, 135));  // (137 + 132 + 1) / 2 rounds up
}

TEST(PCD, ShortOrBrokenResidualAreas) {
  const std::vector<TResidualRow> Rows = {{0, 0, std::vector<int>(1536, 1)}, {0, 1, std::vector<int>(1536, 1)}};
  const Bytes Whole = ResidualPack({}, 90, Rows);
  // The first row is 40 header bits and 1536 two-bit codes: 389 sectors,
  // 389 bytes into the residuals.
  const std::size_t SecondRow = 389 * Sector + 389;
  struct {
    const char* What;
    Bytes File;
    std::string Message;
    std::uint8_t Row0, Row1Start, Row1End;
  } const Cases[] = {
      {"whole", Whole, "", 95, 95, 95},
      {"ends inside the second row", Bytes(Whole.begin(), Whole.begin() + SecondRow + 100), "", 95, 95, 90},
      {"ends before the second row", Bytes(Whole.begin(), Whole.begin() + SecondRow), "", 95, 90, 90},
      {"ends before the table: Base doubled", Bytes(Whole.begin(), Whole.begin() + 388 * Sector), "", 90, 90, 90},
      {"ends inside the table", Bytes(Whole.begin(), Whole.begin() + 388 * Sector + 9),
       "Ne peux pas charger l'image. Les données compressées du fichier PCD s'arrêtent avant la fin de l'image.", 0, 0, 0},
      {"a code of 17 bits", ResidualPack({}, 90, Rows, nullptr, Table(17)),
       "Ne peux pas charger l'image. Erreur de compression dans le fichier PCD.", 0, 0, 0},
  };
  for (const auto& Case : Cases) {
    TPCDGraphic G;
    G.SetPreferredSize({1536, 1024});
    ASSERT_EQ(LoadMessage(G, Case.File), Case.Message) << Case.What;
    if (!Case.Message.empty()) continue;
    EXPECT_EQ(PixelAt(G, 1535, 0), GreyOf(Case.Row0)) << Case.What;
    EXPECT_EQ(PixelAt(G, 0, 1), GreyOf(Case.Row1Start)) << Case.What;
    EXPECT_EQ(PixelAt(G, 1535, 1), GreyOf(Case.Row1End)) << Case.What;
  }
}

}  // namespace
