#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "GraphicCompression/DecoderTesting.h"
#include "GraphicCompression/TargaRLE.h"

namespace {

std::size_t PixelSize(std::uint32_t Depth) { return (Depth + 1) / 8; }

// Encodes into a buffer of exactly the size the encoder may need,
// Count * (s + 1) bytes, and gives the bytes written.
TBytes EncodePixels(std::uint32_t Depth, const TBytes& Pixels, std::uint32_t Count) {
  TTargaRLEDecoder Encoder(Depth);
  TBytes Out(Count * (PixelSize(Depth) + 1));
  std::uint32_t Written = 12345;
  Encoder.EncodeInit();
  Encoder.Encode(Pixels.data(), Out.data(), Count, Written);
  Encoder.EncodeEnd();
  EXPECT_LE(Written, Out.size());
  Out.resize(std::min<std::size_t>(Written, Out.size()));
  return Out;
}

struct TEncodeCase {
  std::uint32_t Depth;
  TBytes Pixels;
  TBytes Expected;
};

TBytes Repeated(std::uint8_t Value, std::size_t Count) { return TBytes(Count, Value); }

TBytes Ascending(std::size_t Count) {
  TBytes B(Count);
  for (std::size_t I = 0; I < Count; ++I) B[I] = static_cast<std::uint8_t>(I);
  return B;
}

TBytes Concat(std::initializer_list<TBytes> Parts) {
  TBytes All;
  for (const TBytes& P : Parts) All.insert(All.end(), P.begin(), P.end());
  return All;
}

TEST(TargaEncode, PacketsFollowTheNeighbours) {
  const TEncodeCase Cases[] = {
      {8, {5, 5, 5, 7}, {0x82, 5, 0x00, 7}},
      {8, {1, 2, 3}, {0x01, 1, 2, 0x00, 3}},
      {8, {1, 2, 2}, {0x00, 1, 0x81, 2}},
      {8, Repeated(9, 300), {0xFF, 9, 0xFF, 9, 0xAB, 9}},
      // 130 different pixels before an equal pair: a raw packet of 128, one of 2, then the run.
      {8, Concat({Ascending(130), {200, 200}}), Concat({{0x7F}, Ascending(128), {0x01, 128, 129, 0x81, 200}})},
      {24, {1, 2, 3, 1, 2, 3, 1, 2, 4}, {0x81, 1, 2, 3, 0x00, 1, 2, 4}},
      {16, {1, 2, 1, 3}, {0x00, 1, 2, 0x00, 1, 3}},
      {8, {}, {}},
      {12, {1, 1, 1}, {}},  // unsupported depth: nothing written
  };
  for (const TEncodeCase& Case : Cases) {
    std::size_t Size = PixelSize(Case.Depth);
    auto Count = static_cast<std::uint32_t>(Size ? Case.Pixels.size() / Size : 0);
    EXPECT_EQ(EncodePixels(Case.Depth, Case.Pixels, Count), Case.Expected) << Case.Depth << " bits";
  }
}

// Rows of runs, distinct stretches and pairs of equal neighbours at every
// pixel size: what the encoder writes decodes to the same pixels, with the
// decoder's cursor ending exactly after the encoded bytes.
TEST(TargaEncode, RoundTripsAtEveryPixelSize) {
  std::mt19937 Random(1);
  for (std::uint32_t Depth : {8u, 15u, 16u, 24u, 32u}) {
    std::size_t Size = PixelSize(Depth);
    for (int Row = 0; Row < 40; ++Row) {
      auto Count = static_cast<std::uint32_t>(Random() % 700);
      std::uint32_t Shades = Row % 2 ? 2 : 256;
      TBytes Pixels(Count * Size);
      for (std::size_t P = 0; P < Count; ++P) {
        bool Repeat = P > 0 && Random() % 3 == 0;
        for (std::size_t B = 0; B < Size; ++B)
          Pixels[P * Size + B] = Repeat ? Pixels[(P - 1) * Size + B] : static_cast<std::uint8_t>(Random() % Shades);
      }
      TBytes Packed = EncodePixels(Depth, Pixels, Count);
      TTargaRLEDecoder Decoder(Depth);
      TDecodeResult R = DecodeOnce(Decoder, Packed, static_cast<std::int32_t>(Packed.size()),
                                   static_cast<std::int32_t>(Count), Pixels.size());
      ASSERT_EQ(R.Output, Pixels) << Depth << " bits, " << Count << " pixels";
      ASSERT_EQ(R.Advance, static_cast<std::ptrdiff_t>(Packed.size()));
    }
  }
}

}  // namespace
