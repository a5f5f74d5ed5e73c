/*
 * Reorders the colour bytes of whole rows into blue, green, red. CopySwapped3 picks its loop on
 * the first call, by what the processor supports, and keeps that choice. The SSSE3 loop takes
 * blocks of sixteen pixels and hands the rest to the plain loop, so both must give the same bytes.
 * InterleaveToBGR uses plain loops on every processor.
 */
#include "GraphicColor/ByteShuffle.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PERLINDRE_X86 1
#endif

namespace {

void CopySwapped3Plain(const std::uint8_t* Source, std::uint8_t* Target, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I, Source += 3, Target += 3) {
    // Saved first, because in a swap in place the next line overwrites it.
    const std::uint8_t First = Source[0];
    Target[0] = Source[2];
    Target[1] = Source[1];
    Target[2] = First;
  }
}

#ifdef PERLINDRE_X86
// Sixteen pixels (48 bytes) per step: three loads, each output vector
// gathers its bytes from the loads around it.
__attribute__((target("ssse3"))) void CopySwapped3SSSE3(const std::uint8_t* Source, std::uint8_t* Target,
                                                        std::size_t Count) {
  // Byte k of output vector v comes from input byte 16 v + k of the row;
  // -1 entries give 0 and are filled from the neighbouring vector.
  const __m128i A0 = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
  // Pixel 5 covers row bytes 15 to 17, so its new first byte, output byte 15, is byte 17 of the
  // row: byte 1 of the second load.
  const __m128i A1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1);
  const __m128i B0 = _mm_setr_epi8(-1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  // The middle vector needs all three loads: pixel 5 begins in the first and pixel 10 (bytes 30 to
  // 32) ends in the third.
  const __m128i B1 = _mm_setr_epi8(0, -1, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, -1, 15);
  const __m128i B2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1);
  const __m128i C1 = _mm_setr_epi8(14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i C2 = _mm_setr_epi8(-1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
  std::size_t I = 0;
  // The test keeps each 48-byte step inside the row. With 37 pixels, two steps do 32 and the plain
  // loop the last 5.
  for (; I + 16 <= Count; I += 16, Source += 48, Target += 48) {
    // All three loads come before the first store, so a swap in place never reads bytes this step
    // has already swapped. Rows may have any alignment.
    const __m128i In0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source));
    const __m128i In1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + 16));
    const __m128i In2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + 32));
    const __m128i Out0 = _mm_or_si128(_mm_shuffle_epi8(In0, A0), _mm_shuffle_epi8(In1, A1));
    const __m128i Out1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(In0, B0), _mm_shuffle_epi8(In1, B1)),
                                      _mm_shuffle_epi8(In2, B2));
    const __m128i Out2 = _mm_or_si128(_mm_shuffle_epi8(In1, C1), _mm_shuffle_epi8(In2, C2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Target), Out0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Target + 16), Out1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Target + 32), Out2);
  }
  CopySwapped3Plain(Source, Target, Count - I);
}
#endif

using TCopySwapped3 = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);

TCopySwapped3 ChooseCopySwapped3() {
#ifdef PERLINDRE_X86
  // Only that one function is compiled for SSSE3, and it must not run without this check: a
  // processor lacking the instructions would fault.
  if (__builtin_cpu_supports("ssse3")) return CopySwapped3SSSE3;
#endif
  return CopySwapped3Plain;
}

}  // namespace

void CopySwapped3(const std::uint8_t* Source, std::uint8_t* Target, std::size_t Count) {
  // The static is initialised once, even when several threads make the first call together.
  static const TCopySwapped3 Chosen = ChooseCopySwapped3();
  Chosen(Source, Target, Count);
}

void InterleaveToBGR(const std::uint8_t* Red, const std::uint8_t* Green, const std::uint8_t* Blue,
                     const std::uint8_t* Alpha, std::uint8_t* Target, std::size_t Count) {
  // Target needs 4 bytes a pixel with alpha and 3 without.
  if (Alpha) {
    for (std::size_t I = 0; I < Count; ++I, Target += 4) {
      Target[0] = Blue[I];
      Target[1] = Green[I];
      Target[2] = Red[I];
      Target[3] = Alpha[I];
    }
    return;
  }
  for (std::size_t I = 0; I < Count; ++I, Target += 3) {
    Target[0] = Blue[I];
    Target[1] = Green[I];
    Target[2] = Red[I];
  }
}
