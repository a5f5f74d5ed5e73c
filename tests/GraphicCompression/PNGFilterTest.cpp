#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "GraphicCompression/PNGFilter.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// The filters as PNG defines them, byte by byte.
TBytes Reference(std::uint8_t Filter, TBytes Row, const TBytes& Above, std::size_t P) {
  for (std::size_t I = 0; I < Row.size(); ++I) {
    const int A = I >= P ? Row[I - P] : 0, B = Above[I], C = I >= P ? Above[I - P] : 0;
    int Predicted = 0;
    switch (Filter) {
      case 1: Predicted = A; break;
      case 2: Predicted = B; break;
      case 3: Predicted = (A + B) / 2; break;
      case 4: {
        const int Estimate = A + B - C, PA = std::abs(Estimate - A), PB = std::abs(Estimate - B),
                  PC = std::abs(Estimate - C);
        Predicted = PA <= PB && PA <= PC ? A : PB <= PC ? B : C;
        break;
      }
    }
    Row[I] = static_cast<std::uint8_t>(Row[I] + Predicted);
  }
  return Row;
}

// Every filter for every pixel size, at row lengths around the vector
// widths (the vectors stop before the end of the row, plain bytes finish
// it), on rows of exactly their length so that the sanitizer sees any byte
// read or written past them. Bytes near 0 and 255 make Paeth's ties.
TEST(PNGFilter, UnfilterRowUndoesEveryFilterAtEveryPixelSize) {
  std::mt19937 Random(7);
  for (std::size_t P : {1, 2, 3, 4, 5, 6, 8})
    for (std::size_t Length = 1; Length < 64; ++Length)
      for (std::uint8_t Filter = 0; Filter <= 5; ++Filter) {
        TBytes Row(Length), Above(Length);
        for (auto* Bytes : {&Row, &Above})
          for (auto& B : *Bytes) B = static_cast<std::uint8_t>(Random() % 4 == 0 ? 255 * (Random() % 2) : Random());
        const TBytes Expected = Reference(Filter, Row, Above, std::min(P, Length));
        UnfilterRow(Filter, Row.data(), Above.data(), P, Length);
        ASSERT_EQ(Row, Expected) << "filter " << int(Filter) << ", pixel " << P << ", length " << Length;
      }
}

}  // namespace
