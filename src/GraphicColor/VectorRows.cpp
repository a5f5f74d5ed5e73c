// 16 pixels at a time in 16-bit lanes of AVX2 registers, chosen at run time;
// other processors keep the table and integer paths. The YCbCr form is a
// rounding multiply (vpmulhrsw) by factors fitted to the very tables the
// scalar path reads, so both give the same bytes; CMYK divides by 255 with
// the exact reciprocal multiply.
#include "GraphicColor/VectorRows.h"

#include <algorithm>
#include <limits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#define PERLINDRE_VECTOR_ROWS 1
#endif

namespace VectorRows {

namespace {

// Luma plus two products of a shifted chroma difference (at most 156 x 2^6
// each way) stays within 16-bit lanes.
constexpr int MaxShift = 6;

std::int32_t FixedPoint(int D, int Shift, int Factor) { return (D * (1 << Shift) * Factor + (1 << 14)) >> 15; }

std::int64_t FloorDiv(std::int64_t A, std::int64_t B) { return A / B - (A % B != 0 && (A < 0) != (B < 0)); }

// The least factor giving every entry of Table, from the bounds each entry
// puts on it, checked entry by entry.
std::optional<std::int16_t> FitTable(std::span<const std::int32_t> Table, int Centre, int Shift) {
  if (Table.size() != 256) return std::nullopt;
  std::int64_t Low = std::numeric_limits<std::int16_t>::min(), High = std::numeric_limits<std::int16_t>::max();
  for (int I = 0; I < 256; ++I) {
    const std::int64_t A = std::int64_t(I - Centre) * (1 << Shift);
    if (A == 0) continue;
    // Entry x 2^15 - 2^14 <= A x Factor <= that + 2^15 - 1
    const std::int64_t L = std::int64_t(Table[I]) * 32768 - 16384, U = L + 32767;
    Low = std::max(Low, A > 0 ? -FloorDiv(-L, A) : -FloorDiv(-U, A));
    High = std::min(High, A > 0 ? FloorDiv(U, A) : FloorDiv(L, A));
  }
  if (Low > High) return std::nullopt;
  for (int I = 0; I < 256; ++I)
    if (FixedPoint(I - Centre, Shift, int(Low)) != Table[I]) return std::nullopt;
  return static_cast<std::int16_t>(Low);
}

}  // namespace

std::optional<TChromaFactors> FitChromaTables(std::span<const std::int32_t> CrToRed,
                                              std::span<const std::int32_t> CbToBlue,
                                              std::span<const std::int32_t> CrToGreen,
                                              std::span<const std::int32_t> CbToGreen, int CentreCb, int CentreCr) {
  const std::pair<std::span<const std::int32_t>, int> Tables[] = {
      {CrToRed, CentreCr}, {CbToBlue, CentreCb}, {CrToGreen, CentreCr}, {CbToGreen, CentreCb}};
  // The smallest shift that lets every factor fit is the most precise.
  for (int Shift = 0; Shift <= MaxShift; ++Shift) {
    TChromaFactors Fit{Shift, {}, CentreCb, CentreCr};
    bool All = true;
    for (std::size_t K = 0; K < 4 && All; ++K) {
      const auto Factor = FitTable(Tables[K].first, Tables[K].second, Shift);
      All = Factor.has_value();
      if (All) Fit.Factors[K] = *Factor;
    }
    if (All) return Fit;
  }
  return std::nullopt;
}

#ifdef PERLINDRE_VECTOR_ROWS

namespace {

#define AVX2 __attribute__((target("avx2")))

using TMask = std::array<std::uint8_t, 16>;

// A byte shuffle taking Channel of the 8 pixels of BytesPerPixel bytes that
// start in a 128-bit lane, from 16 bytes loaded Offset bytes into them, as
// zero-extended 16-bit words; bytes outside the load stay zero, so that the
// shuffles of two loads combine with an or.
constexpr TMask Gather(int BytesPerPixel, int Channel, int Offset) {
  TMask M{};
  for (int I = 0; I < 8; ++I) {
    const int At = BytesPerPixel * I + Channel - Offset;
    M[2 * I] = At >= 0 && At < 16 ? std::uint8_t(At) : 0x80;
    M[2 * I + 1] = 0x80;
  }
  return M;
}

// The reverse for 3-byte target pixels: bytes Offset to Offset + 15 of 8
// pixels from the first and second samples packed side by side (Third
// false), or from the third samples packed in the low half (Third true).
constexpr TMask Spread(int Offset, bool Third) {
  TMask M{};
  for (int O = 0; O < 16; ++O) {
    const int Pixel = (O + Offset) / 3, Sample = (O + Offset) % 3;
    M[O] = Third ? (Sample == 2 ? Pixel : 0x80) : (Sample == 2 ? 0x80 : Sample * 8 + Pixel);
  }
  return M;
}

template <int Channels>
struct TGatherMasks {
  // Interleaved pixels come in two loads per lane, which overlap for
  // 3-byte pixels.
  static constexpr int Second = Channels == 3 ? 8 : 16;
  static constexpr TMask First[4] = {Gather(Channels, 0, 0), Gather(Channels, 1, 0), Gather(Channels, 2, 0),
                                     Gather(Channels, 3, 0)};
  static constexpr TMask Next[4] = {Gather(Channels, 0, Second), Gather(Channels, 1, Second),
                                    Gather(Channels, 2, Second), Gather(Channels, 3, Second)};
};

constexpr TMask SpreadMasks[4] = {Spread(0, false), Spread(0, true), Spread(8, false), Spread(8, true)};

AVX2 __m256i Broadcast(const TMask& M) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(M.data())));
}

AVX2 __m256i TwoLanes(const std::uint8_t* Low, const std::uint8_t* High) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(High)), 1);
}

// Loads the samples of pixels I to I + 15 as 16-bit lanes: pixels 0-7 in
// the low 128 bits, 8-15 in the high ones. The shuffles are held in
// registers: target stores may alias anything, so constants read from
// memory inside the loop would be read again for every 16 pixels.
template <int Channels, bool Planar>
struct TLoader {
  using M = TGatherMasks<Channels>;
  __m256i First[Channels], Next[Channels];

  AVX2 TLoader() {
    for (int K = 0; K < Channels; ++K) {
      First[K] = Broadcast(M::First[K]);
      Next[K] = Broadcast(M::Next[K]);
    }
  }

  AVX2 void operator()(const TRows& Rows, std::size_t I, __m256i (&Samples)[Channels]) const {
    if constexpr (Planar) {
      for (int K = 0; K < Channels; ++K)
        Samples[K] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows.Planes[K] + I)));
    } else {
      const std::uint8_t* S = Rows.Planes[0] + I * Channels;
      const __m256i A = TwoLanes(S, S + 8 * Channels), B = TwoLanes(S + M::Second, S + 8 * Channels + M::Second);
      for (int K = 0; K < Channels; ++K)
        Samples[K] = _mm256_or_si256(_mm256_shuffle_epi8(A, First[K]), _mm256_shuffle_epi8(B, Next[K]));
    }
  }
};

AVX2 void Put(std::uint8_t* At, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i*>(At), V); }

// Writes 16 pixels from 16-bit lanes, clamped to 0..255 by the packs.
template <bool Alpha, bool BGR>
struct TStorer {
  __m256i Spread[4];

  AVX2 TStorer() {
    for (int K = 0; K < 4; ++K) Spread[K] = Broadcast(SpreadMasks[K]);
  }

  AVX2 void operator()(const TRows& Rows, std::size_t I, __m256i Red, __m256i Green, __m256i Blue) const {
    const __m256i First = BGR ? Blue : Red, Third = BGR ? Red : Blue;
    if constexpr (Alpha) {
      std::uint8_t* T = Rows.Target + I * 4;
      const __m256i FirstThird = _mm256_packus_epi16(First, Third),
                    Second = _mm256_packus_epi16(Green, _mm256_setzero_si256());
      const __m256i Low = _mm256_unpacklo_epi8(FirstThird, Second), High = _mm256_unpackhi_epi8(FirstThird, Second);
      const __m256i Pixels0 = _mm256_unpacklo_epi16(Low, High), Pixels4 = _mm256_unpackhi_epi16(Low, High);
      const __m256i Kept = _mm256_set1_epi32(std::int32_t(0xFF000000u));
      __m256i* At0 = reinterpret_cast<__m256i*>(T);
      __m256i* At8 = reinterpret_cast<__m256i*>(T + 32);
      const __m256i Old0 = _mm256_loadu_si256(At0), Old8 = _mm256_loadu_si256(At8);
      _mm256_storeu_si256(
          At0, _mm256_or_si256(_mm256_permute2x128_si256(Pixels0, Pixels4, 0x20), _mm256_and_si256(Old0, Kept)));
      _mm256_storeu_si256(
          At8, _mm256_or_si256(_mm256_permute2x128_si256(Pixels0, Pixels4, 0x31), _mm256_and_si256(Old8, Kept)));
    } else {
      std::uint8_t* T = Rows.Target + I * 3;
      const __m256i FirstSecond = _mm256_packus_epi16(First, Green), ThirdOnly = _mm256_packus_epi16(Third, Third);
      const __m256i Bytes0 =
          _mm256_or_si256(_mm256_shuffle_epi8(FirstSecond, Spread[0]), _mm256_shuffle_epi8(ThirdOnly, Spread[1]));
      const __m256i Bytes8 =
          _mm256_or_si256(_mm256_shuffle_epi8(FirstSecond, Spread[2]), _mm256_shuffle_epi8(ThirdOnly, Spread[3]));
      // Bytes 8 to 15 of each lane's 24 are written twice, alike.
      Put(T, _mm256_castsi256_si128(Bytes0));
      Put(T + 8, _mm256_castsi256_si128(Bytes8));
      Put(T + 24, _mm256_extracti128_si256(Bytes0, 1));
      Put(T + 32, _mm256_extracti128_si256(Bytes8, 1));
    }
  }
};

template <bool Planar, bool Alpha, bool BGR>
AVX2 std::uint32_t YCbCrKernel(const TChromaFactors& F, const TRows& Row, std::uint32_t Count) {
  const TRows Rows = Row;  // a local copy, which stores into the target cannot change
  const __m256i CentreCb = _mm256_set1_epi16(std::int16_t(F.CentreCb)),
                CentreCr = _mm256_set1_epi16(std::int16_t(F.CentreCr));
  const __m128i Shift = _mm_cvtsi32_si128(F.Shift);
  const __m256i CrToRed = _mm256_set1_epi16(F.Factors[0]), CbToBlue = _mm256_set1_epi16(F.Factors[1]),
                CrToGreen = _mm256_set1_epi16(F.Factors[2]), CbToGreen = _mm256_set1_epi16(F.Factors[3]);
  const TLoader<3, Planar> Load;
  const TStorer<Alpha, BGR> Store;
  const std::uint32_t Whole = Count / 16 * 16;
  for (std::uint32_t I = 0; I < Whole; I += 16) {
    __m256i S[3];
    Load(Rows, I, S);
    const __m256i Cb = _mm256_sll_epi16(_mm256_sub_epi16(S[1], CentreCb), Shift);
    const __m256i Cr = _mm256_sll_epi16(_mm256_sub_epi16(S[2], CentreCr), Shift);
    const __m256i Green = _mm256_add_epi16(_mm256_add_epi16(S[0], _mm256_mulhrs_epi16(Cr, CrToGreen)),
                                           _mm256_mulhrs_epi16(Cb, CbToGreen));
    Store(Rows, I, _mm256_add_epi16(S[0], _mm256_mulhrs_epi16(Cr, CrToRed)), Green,
          _mm256_add_epi16(S[0], _mm256_mulhrs_epi16(Cb, CbToBlue)));
  }
  return Whole;
}

// 255 - (ink - ink x K div 255 + K), the quotient as (x x 0x8081) >> 23,
// exact for every 16-bit x.
AVX2 __m256i InkAndBlack(__m256i Ink, __m256i K, __m256i White) {
  const __m256i Quotient =
      _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(Ink, K), _mm256_set1_epi16(std::int16_t(0x8081))), 7);
  return _mm256_add_epi16(_mm256_sub_epi16(White, Ink), Quotient);
}

template <bool Planar, bool Alpha, bool BGR>
AVX2 std::uint32_t CMYKKernel(const TRows& Row, std::uint32_t Count) {
  const TRows Rows = Row;
  const TLoader<4, Planar> Load;
  const TStorer<Alpha, BGR> Store;
  const std::uint32_t Whole = Count / 16 * 16;
  for (std::uint32_t I = 0; I < Whole; I += 16) {
    __m256i S[4];
    Load(Rows, I, S);
    const __m256i White = _mm256_sub_epi16(_mm256_set1_epi16(255), S[3]);
    Store(Rows, I, InkAndBlack(S[0], S[3], White), InkAndBlack(S[1], S[3], White), InkAndBlack(S[2], S[3], White));
  }
  return Whole;
}

// Kernels by layout: planar x 4 + alpha x 2 + BGR.
template <std::size_t... N>
constexpr auto YCbCrKernels(std::index_sequence<N...>) {
  return std::array{&YCbCrKernel<bool(N & 4), bool(N & 2), bool(N & 1)>...};
}
template <std::size_t... N>
constexpr auto CMYKKernels(std::index_sequence<N...>) {
  return std::array{&CMYKKernel<bool(N & 4), bool(N & 2), bool(N & 1)>...};
}

std::size_t Layout(const TRows& Rows) { return Rows.Planar * 4 + Rows.TargetAlpha * 2 + Rows.BGR; }

}  // namespace

bool Available() {
  static const bool AVX2Found = __builtin_cpu_supports("avx2");
  return AVX2Found;
}

std::uint32_t YCbCrRow(const TChromaFactors& Factors, const TRows& Rows, std::uint32_t Count) {
  static constexpr auto Kernels = YCbCrKernels(std::make_index_sequence<8>{});
  return Kernels[Layout(Rows)](Factors, Rows, Count);
}

std::uint32_t CMYKRow(const TRows& Rows, std::uint32_t Count) {
  static constexpr auto Kernels = CMYKKernels(std::make_index_sequence<8>{});
  return Kernels[Layout(Rows)](Rows, Count);
}

#else

bool Available() { return false; }
std::uint32_t YCbCrRow(const TChromaFactors&, const TRows&, std::uint32_t) { return 0; }
std::uint32_t CMYKRow(const TRows&, std::uint32_t) { return 0; }

#endif

}  // namespace VectorRows
