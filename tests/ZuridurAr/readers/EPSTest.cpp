#include <gtest/gtest.h>

#include <string>

#include "ZuridurAr/readers/EPS.h"
#include "ZuridurAr/readers/TIFFBuilder.h"
#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace {

using namespace TIFFTest;

// The binary header, Gap bytes of PostScript, then the TIFF preview.
Bytes EPS(const Bytes& TIFF, std::uint32_t Magic = 0xC6D3D0C5, std::uint32_t Gap = 10) {
  Bytes B;
  PutUInt32LE(B, Magic);
  PutUInt32LE(B, 30);
  PutUInt32LE(B, Gap);
  PutUInt32LE(B, 0);
  PutUInt32LE(B, 0);
  PutUInt32LE(B, 30 + Gap);
  PutUInt32LE(B, static_cast<std::uint32_t>(TIFF.size()));
  PutUInt16LE(B, 0xFFFF);
  B.resize(30 + Gap, '%');
  B.insert(B.end(), TIFF.begin(), TIFF.end());
  return B;
}

const Bytes Preview = Build({.Entries = Grey8(2, 1), .Chunks = {{40, 50}}});

TEST(EPS, CanLoadChecksMagicAndPreview) {
  Bytes InsideHeader = EPS(Preview, 0xC6D3D0C5, 0);
  InsideHeader[20] = 20;  // the preview's offset
  struct {
    Bytes Data;
    bool Expected;
  } const Cases[] = {
      {EPS(Preview), true},
      {EPS(Preview, 0xC6D3D0C4), false},
      {EPS(Preview, 0xC6D3D0C5, 0), true},  // right after the header, as most writers place it
      {InsideHeader, false},
      {Bytes(30, 0), false},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Recognises<TEPSGraphic>(Case.Data), Case.Expected);
  }
}

// The preview's offsets count from its own first byte.
TEST(EPS, LoadsThePreview) {
  TEPSGraphic G;
  LoadBytes(G, EPS(Preview));
  ASSERT_EQ(G.Width(), 2);
  EXPECT_EQ(RowBytes(G, 0, 2), (Bytes{40, 50}));
  EXPECT_EQ(LoadError<TEPSGraphic>(EPS(Preview, 0x12345678)),
            "Ne peux pas charger l'image. Format de fichier EPS invalide ou inattendue.");
  Bytes Broken = EPS(Preview);
  Broken[42] = 43;  // the preview's version
  EXPECT_EQ(LoadError<TEPSGraphic>(Broken), "Ne peux pas charger l'image. Format de fichier EPS invalide ou inattendue.");
}

}  // namespace
