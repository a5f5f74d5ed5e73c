/*
 * Scales a 32-bit integer through a 64-bit product, which the two factors cannot overflow.
 */
#include "platform/Types.h"

#include <cstdlib>
#include <limits>

std::int32_t MulDiv(std::int32_t Number, std::int32_t Numerator, std::int32_t Denominator) {
  if (Denominator == 0) return -1;
  std::int64_t Product = static_cast<std::int64_t>(Number) * Numerator;
  // Half the divisor added to the magnitude rounds: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives
  // -3.
  std::int64_t Half = std::llabs(Denominator) / 2;
  bool Negative = (Product < 0) != (Denominator < 0);
  std::int64_t Q = (std::llabs(Product) + Half) / std::llabs(Denominator);
  if (Negative) Q = -Q;
  if (Q > std::numeric_limits<std::int32_t>::max() || Q < std::numeric_limits<std::int32_t>::min()) return -1;
  return static_cast<std::int32_t>(Q);
}
