// How much picture a file's data can make: the one rule by which every
// loader refuses a header that claims more than its data could ever fill,
// before anything is allocated.
#pragma once

#include <cstdint>

// The most a coding can make of its data: at most Decoded bytes out of every
// Coded bytes read.
struct TExpansion {
  std::uint64_t Decoded = 1;
  std::uint64_t Coded = 1;
};

// Data stored as it is.
inline constexpr TExpansion StoredCoding{1, 1};
// Deflate's best: 258 bytes from a 2-bit code, within about 1032 to 1.
inline constexpr TExpansion DeflateCoding{1032, 1};
// Packet codings whose longest run of RunBytes bytes costs CodeBytes bytes
// (a count and the repeated value).
constexpr TExpansion RunCoding(std::uint64_t RunBytes, std::uint64_t CodeBytes) { return {RunBytes, CodeBytes}; }

// The most DataBytes bytes coded with Coding can decode to; saturates
// instead of overflowing.
std::uint64_t MostDecodedFrom(std::uint64_t DataBytes, TExpansion Coding);

// Whether DataBytes bytes coded with Coding can decode to Needed bytes.
inline bool CanFill(std::uint64_t Needed, std::uint64_t DataBytes, TExpansion Coding) {
  return Needed <= MostDecodedFrom(DataBytes, Coding);
}
