// Small value types and arithmetic helpers that pictures and readers share.
#pragma once

#include <cstdint>

struct TRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::int32_t Width() const { return Right - Left; }
  std::int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TSize {
  std::int32_t cx = 0, cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

inline TRect Rect(std::int32_t Left, std::int32_t Top, std::int32_t Right, std::int32_t Bottom) {
  return TRect{Left, Top, Right, Bottom};
}

// Moves R by (DX, DY); the coordinates wrap like the 32-bit integers they are
// instead of overflowing.
inline void OffsetRect(TRect& R, std::int32_t DX, std::int32_t DY) {
  auto Add = [](std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) + static_cast<std::uint32_t>(B));
  };
  R.Left = Add(R.Left, DX);
  R.Right = Add(R.Right, DX);
  R.Top = Add(R.Top, DY);
  R.Bottom = Add(R.Bottom, DY);
}

// Number * Numerator / Denominator with a 64-bit product, rounded to the
// nearest integer (halves away from zero); -1 for a zero denominator or a
// result that does not fit 32 bits.
std::int32_t MulDiv(std::int32_t Number, std::int32_t Numerator, std::int32_t Denominator);
