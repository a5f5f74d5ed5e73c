/*
 * Scales a byte count by a coding's ratio in 128 bits, where the product of two 64-bit values
 * cannot overflow.
 */
#include "platform/DataBound.h"

#include <limits>

std::uint64_t MostDecodedFrom(std::uint64_t DataBytes, TExpansion Coding) {
  if (Coding.Coded == 0) return std::numeric_limits<std::uint64_t>::max();
  const unsigned __int128 Most = static_cast<unsigned __int128>(DataBytes) * Coding.Decoded / Coding.Coded;
  return Most > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                          : static_cast<std::uint64_t>(Most);
}
