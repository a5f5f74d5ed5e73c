#include "GraphicCompression/PNGFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#define PERLINDRE_SSE2 1
#endif

namespace {

enum TFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, PaethFilter = 4 };

// The predictor of a = left, b = up, c = upper-left: whichever is nearest to
// a + b - c, preferring a, then b. |p - a| is |b - c|, |p - b| is |a - c|.
inline std::uint8_t Paeth(int A, int B, int C) {
  const int ToB = B - C, ToA = A - C;
  int Best = std::abs(ToB), Prediction = A;
  if (std::abs(ToA) < Best) {
    Best = std::abs(ToA);
    Prediction = B;
  }
  if (std::abs(ToB + ToA) < Best) Prediction = C;
  return static_cast<std::uint8_t>(Prediction);
}

// Bytes From .. RowBytes - 1, the bytes before From already undone; the
// pixel size as a constant where it is a common one.
template <std::size_t Fixed>
void UnfilterPlain(std::uint8_t Filter, std::uint8_t* Row, const std::uint8_t* Previous, std::size_t PixelBytes,
                   std::size_t From, std::size_t RowBytes) {
  const std::size_t P = Fixed ? Fixed : PixelBytes;
  switch (Filter) {
    case Sub:
      for (std::size_t I = std::max(From, P); I < RowBytes; ++I) Row[I] = static_cast<std::uint8_t>(Row[I] + Row[I - P]);
      break;
    case Average:
      for (std::size_t I = From; I < std::min(P, RowBytes); ++I) Row[I] = static_cast<std::uint8_t>(Row[I] + Previous[I] / 2);
      for (std::size_t I = std::max(From, P); I < RowBytes; ++I)
        Row[I] = static_cast<std::uint8_t>(Row[I] + (unsigned(Row[I - P]) + Previous[I]) / 2);
      break;
    case PaethFilter:  // with nothing to the left it predicts the byte above
      for (std::size_t I = From; I < std::min(P, RowBytes); ++I) Row[I] = static_cast<std::uint8_t>(Row[I] + Previous[I]);
      for (std::size_t I = std::max(From, P); I < RowBytes; ++I)
        Row[I] = static_cast<std::uint8_t>(Row[I] + Paeth(Row[I - P], Previous[I], Previous[I - P]));
      break;
    default: break;
  }
}

#ifdef PERLINDRE_SSE2
// One pixel at a time in a vector of Width bytes (4 for pixels of 3 and 4
// bytes, 8 for 6 and 8): the left pixel stays in a register, and the bytes
// of the vector beyond the pixel get nothing added, so that whole vectors
// can be stored over the row. Gives the first byte left to the plain loop:
// the vectors stop where a load would pass the end of the row.
template <std::size_t P, std::size_t Width>
std::size_t UnfilterVector(std::uint8_t Filter, std::uint8_t* Row, const std::uint8_t* Previous, std::size_t RowBytes) {
  static_assert(P <= Width && (Width == 4 || Width == 8));
  auto Load = [](const std::uint8_t* At) {
    if constexpr (Width == 4) {
      std::int32_t V;
      std::memcpy(&V, At, 4);
      return _mm_cvtsi32_si128(V);
    } else {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(At));
    }
  };
  auto Store = [](std::uint8_t* At, __m128i V) {
    if constexpr (Width == 4) {
      const std::int32_t Bytes = _mm_cvtsi128_si32(V);
      std::memcpy(At, &Bytes, 4);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(At), V);
    }
  };
  if (RowBytes < P + Width) return 0;
  alignas(16) std::uint8_t MaskBytes[16] = {};
  std::memset(MaskBytes, 0xFF, P);
  const __m128i Mask = _mm_load_si128(reinterpret_cast<const __m128i*>(MaskBytes));
  const __m128i Zero = _mm_setzero_si128();
  // The first pixel (filtered against zeros on its left) goes the plain way.
  UnfilterPlain<P>(Filter, Row, Previous, P, 0, P);
  __m128i A = Load(Row), C = Load(Previous);
  std::size_t I = P;
  for (; I + Width <= RowBytes; I += P) {
    const __m128i X = Load(Row + I);
    __m128i Delta;
    if (Filter == Sub) {
      Delta = A;
    } else if (Filter == Average) {
      const __m128i B = Load(Previous + I);
      // (a + b) / 2 rounded down: the rounding-up average less the odd bit.
      Delta = _mm_sub_epi8(_mm_avg_epu8(A, B), _mm_and_si128(_mm_xor_si128(A, B), _mm_set1_epi8(1)));
    } else {
      const __m128i B = Load(Previous + I);
      const __m128i A16 = _mm_unpacklo_epi8(A, Zero), B16 = _mm_unpacklo_epi8(B, Zero),
                    C16 = _mm_unpacklo_epi8(C, Zero);
      const __m128i ToB = _mm_sub_epi16(B16, C16), ToA = _mm_sub_epi16(A16, C16);
      auto Abs = [Zero](__m128i V) { return _mm_max_epi16(V, _mm_sub_epi16(Zero, V)); };
      const __m128i PA = Abs(ToB), PB = Abs(ToA), PC = Abs(_mm_add_epi16(ToB, ToA));
      const __m128i Least = _mm_min_epi16(_mm_min_epi16(PA, PB), PC);
      const __m128i TakeA = _mm_cmpeq_epi16(PA, Least);
      const __m128i TakeB = _mm_andnot_si128(TakeA, _mm_cmpeq_epi16(PB, Least));
      const __m128i TakeC = _mm_andnot_si128(_mm_or_si128(TakeA, TakeB), _mm_set1_epi16(-1));
      const __m128i Pred16 = _mm_or_si128(_mm_or_si128(_mm_and_si128(TakeA, A16), _mm_and_si128(TakeB, B16)),
                                          _mm_and_si128(TakeC, C16));
      Delta = _mm_packus_epi16(Pred16, Pred16);
      C = B;
    }
    A = _mm_add_epi8(X, _mm_and_si128(Delta, Mask));
    Store(Row + I, A);
  }
  return I;
}
#endif

template <std::size_t P>
void UnfilterSized(std::uint8_t Filter, std::uint8_t* Row, const std::uint8_t* Previous, std::size_t RowBytes) {
  std::size_t From = 0;
#ifdef PERLINDRE_SSE2
  if constexpr (P >= 3) From = UnfilterVector<P, (P <= 4 ? 4 : 8)>(Filter, Row, Previous, RowBytes);
#endif
  UnfilterPlain<P>(Filter, Row, Previous, P, From, RowBytes);
}

}  // namespace

void UnfilterRow(std::uint8_t Filter, std::uint8_t* Row, const std::uint8_t* Previous, std::size_t PixelBytes,
                 std::size_t RowBytes) {
  if (Filter == Up) {
    for (std::size_t I = 0; I < RowBytes; ++I) Row[I] = static_cast<std::uint8_t>(Row[I] + Previous[I]);
    return;
  }
  if (Filter != Sub && Filter != Average && Filter != PaethFilter) return;  // none, and unknown types
  switch (std::min(PixelBytes, RowBytes)) {
    case 1: UnfilterSized<1>(Filter, Row, Previous, RowBytes); break;
    case 2: UnfilterSized<2>(Filter, Row, Previous, RowBytes); break;
    case 3: UnfilterSized<3>(Filter, Row, Previous, RowBytes); break;
    case 4: UnfilterSized<4>(Filter, Row, Previous, RowBytes); break;
    case 6: UnfilterSized<6>(Filter, Row, Previous, RowBytes); break;
    case 8: UnfilterSized<8>(Filter, Row, Previous, RowBytes); break;
    default: UnfilterPlain<0>(Filter, Row, Previous, std::min(PixelBytes, RowBytes), 0, RowBytes); break;
  }
}
