// Every field of every directory entry of small valid TIFF files set to each
// of the values the fuzz target's mutator uses: each mutant loads or is
// refused with the library's message, and the sanitizer build sees any read
// or write outside a buffer. Random mutation of this kind once found files
// that overran the colour manager's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "TIFFFields.h"
#include "ZuridurAr/readers/TIFF.h"
#include "ZuridurAr/readers/TIFFBuilder.h"
#include "platform/PictureFiles.h"

namespace {

using namespace TIFFTest;

Bytes Deflated(const Bytes& Data) {
  uLongf Size = compressBound(static_cast<uLong>(Data.size()));
  Bytes Packed(Size);
  compress(Packed.data(), &Size, Data.data(), static_cast<uLong>(Data.size()));
  Packed.resize(Size);
  return Packed;
}

// LZW of literal codes only: Clear, a 9-bit code per byte, EndOfInformation
// (fewer than 250 bytes keep every code 9 bits wide).
Bytes LZWLiterals(const Bytes& Data) {
  Bytes Packed;
  std::uint32_t Bits = 0, Held = 0;
  auto Put = [&](std::uint32_t Code) {
    Bits = Bits << 9 | Code;
    for (Held += 9; Held >= 8; Held -= 8) Packed.push_back(static_cast<std::uint8_t>(Bits >> (Held - 8)));
  };
  Put(256);
  for (std::uint8_t B : Data) Put(B);
  Put(257);
  if (Held) Packed.push_back(static_cast<std::uint8_t>(Bits << (8 - Held)));
  return Packed;
}

Bytes Ramp(std::size_t Count) {
  Bytes B(Count);
  for (std::size_t I = 0; I < Count; ++I) B[I] = static_cast<std::uint8_t>(I * 37 + 11);
  return B;
}

std::vector<TField> Picture(std::uint32_t Width, std::uint32_t Height, std::vector<std::uint32_t> Bits,
                            std::uint32_t Compression, std::uint32_t Photometric, std::vector<TField> More = {}) {
  std::vector<TField> E = {{256, 3, {Width}},       {257, 3, {Height}},
                           {258, 3, Bits},          {259, 3, {Compression}},
                           {262, 3, {Photometric}}, {277, 3, {static_cast<std::uint32_t>(Bits.size())}}};
  E.insert(E.end(), More.begin(), More.end());
  return E;
}

// Small files of the layouts and codings the reader takes.
std::vector<Bytes> Seeds() {
  std::vector<std::uint32_t> Map(3 * 16);
  for (std::size_t I = 0; I < Map.size(); ++I) Map[I] = static_cast<std::uint32_t>(I * 4000);
  return {
      Build({.Entries = Picture(8, 4, {8}, 1, 1, {{278, 3, {2}}}), .Chunks = {Ramp(16), Ramp(16)}}),
      Build({.Entries = Picture(8, 2, {8, 8, 8}, 32773, 2, {{317, 3, {2}}}), .Chunks = {Literal(Ramp(48))}}),
      Build({.Big = true, .Entries = Picture(4, 2, {16, 16, 16}, 1, 2), .Chunks = {Ramp(48)}}),
      Build({.Entries = Picture(8, 2, {4}, 1, 3, {{320, 3, Map}}), .Chunks = {Ramp(8)}}),
      Build({.Entries = Picture(4, 2, {8, 8, 8, 8}, 5, 2, {{338, 3, {1}}}), .Chunks = {LZWLiterals(Ramp(32))}}),
      Build({.Entries = Picture(4, 2, {8, 8, 8, 8}, 8, 5), .Chunks = {Deflated(Ramp(32))}}),
      Build({.Entries = Picture(4, 2, {8, 8, 8}, 1, 8), .Chunks = {Ramp(24)}}),
      Build({.Entries = Picture(4, 2, {8, 8, 8}, 1, 6, {{530, 3, {2, 2}}}), .Chunks = {Ramp(12)}}),
      Build({.Entries = Picture(20, 18, {8}, 8, 1, {{322, 3, {16}}, {323, 3, {16}}}),
             .Chunks = {Deflated(Ramp(256)), Deflated(Ramp(256)), Deflated(Ramp(256)), Deflated(Ramp(256))},
             .Tiled = true}),
      Build({.Entries = Picture(4, 2, {8, 8, 8}, 1, 2, {{284, 3, {2}}}), .Chunks = {Ramp(8), Ramp(8), Ramp(8)}}),
      Build({.Entries = Picture(4, 2, {8, 8}, 1, 1, {{284, 3, {2}}, {338, 3, {2}}}), .Chunks = {Ramp(8), Ramp(8)}}),
      // All-white bilevel rows: two Group 4 rows of vertical mode 0, and
      // two modified Huffman rows of one white run of 8.
      Build({.Entries = Picture(8, 2, {1}, 4, 0), .Chunks = {{0xC0}}}),
      Build({.Entries = Picture(8, 2, {1}, 2, 0), .Chunks = {{0x98, 0x98}}}),
  };
}

TEST(TIFF, EveryFieldOfEveryEntryMutated) {
  const std::int64_t Saved = TBitmap::PixelLimit();
  TBitmap::SetPixelLimit(std::int64_t(1) << 22);  // as the fuzz targets: no mutant spends long on one picture
  for (const Bytes& Seed : Seeds()) {
    ASSERT_EQ(LoadError<TTIFFGraphic>(Seed), "loaded");
    for (std::size_t Entry : TIFFFields::Entries(Seed.data(), Seed.size()))
      for (TIFFFields::TField Field : TIFFFields::Fields)
        for (std::uint32_t Value : TIFFFields::Values) {
          Bytes Mutant = Seed;
          TIFFFields::Set(Mutant.data(), Entry, Field, Value);
          // Loaded, or refused with any library message: anything else
          // fails the test, and the sanitizers stop it.
          TTIFFGraphic G;
          LoadMessage(G, Mutant);
        }
  }
  TBitmap::SetPixelLimit(Saved);
}

}  // namespace
