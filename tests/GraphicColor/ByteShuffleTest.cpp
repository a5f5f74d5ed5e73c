#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GraphicColor/ByteShuffle.h"

namespace {

// Counts around the 16-pixel block of the shuffle, and a target that is
// one byte larger than needed: the byte behind the pixels stays untouched.
TEST(ByteShuffle, CopySwapped3SwapsFirstAndThirdByteOfEveryPixel) {
  for (std::size_t Count : {0, 1, 5, 15, 16, 17, 31, 32, 33, 100}) {
    std::vector<std::uint8_t> Source(3 * Count), Target(3 * Count + 1, 0xEE);
    for (std::size_t I = 0; I < Source.size(); ++I) Source[I] = static_cast<std::uint8_t>(I * 7 + 3);
    CopySwapped3(Source.data(), Target.data(), Count);
    for (std::size_t P = 0; P < Count; ++P) {
      ASSERT_EQ(Target[3 * P], Source[3 * P + 2]) << Count << " pixels, pixel " << P;
      ASSERT_EQ(Target[3 * P + 1], Source[3 * P + 1]) << Count << " pixels, pixel " << P;
      ASSERT_EQ(Target[3 * P + 2], Source[3 * P]) << Count << " pixels, pixel " << P;
    }
    EXPECT_EQ(Target.back(), 0xEE) << Count << " pixels";
  }
}

}  // namespace
