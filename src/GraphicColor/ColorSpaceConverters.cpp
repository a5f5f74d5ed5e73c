// Row converters for the schemes that need colour arithmetic: CMYK, CIE
// L*a*b*, YCbCr and PhotoYCC, into RGB or BGR. 8-bit YCbCr and PhotoYCC go
// through the chroma tables built once per selection and CMYK through
// integer arithmetic, so that their rows cost lookups and additions; only
// L*a*b* and YCbCr or PhotoYCC from 16 into 16 bits compute in floating
// point for every pixel. Whole 8-bit rows of the commonest layouts go
// through vector code that gives the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "GraphicColor/GraphicColor.h"
#include "GraphicColor/RowWalk.h"
#include "GraphicColor/VectorRows.h"

namespace {

using namespace RowWalk;

// Red, green and blue of one pixel, at the target depth.
struct TRGB {
  std::uint16_t R, G, B;
};

// Rounds to the nearest integer (ties to even) within 0..Max. Overshooting
// sums and products are clamped before they become integers, and
// not-a-number (from weights such as a green weight of 0) gives 0.
std::uint16_t RoundClamped(double Value, double Max) {
  if (!(Value > 0)) return 0;
  if (Value >= Max) return static_cast<std::uint16_t>(Max);
  return static_cast<std::uint16_t>(std::nearbyint(Value));
}

// A chroma table entry. Weights come from files: whatever they are, the
// entries stay small enough for the sums of a pixel to fit 32 bits.
std::int32_t TableEntry(double Value) {
  constexpr double Limit = 65536;
  if (std::isnan(Value)) return 0;
  return static_cast<std::int32_t>(std::nearbyint(std::clamp(Value, -Limit, Limit)));
}

// ClampByte as one lookup, for sums of a luma sample and at most two table
// entries of at most 256 either way: Limit[V] for V in -512..767.
struct TRangeLimit {
  std::array<std::uint8_t, 1280> Table;
  constexpr TRangeLimit() : Table() {
    for (int V = -512; V < 768; ++V) Table[V + 512] = ClampByte(V);
  }
  const std::uint8_t* Limit() const { return Table.data() + 512; }
};
constexpr TRangeLimit RangeLimit;
constexpr std::int32_t RangeLimitEntry = 256;

std::uint8_t Reduce(std::uint32_t Value) { return static_cast<std::uint8_t>(MulDiv16(Value, 255, 65535)); }

template <int TargetBytes>
TRGB AtTargetDepth(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  if constexpr (TargetBytes == 1)
    return {R, G, B};
  else
    return {Widen(R), Widen(G), Widen(B)};
}

// Calls Body with the bytes of a source and of a target sample as
// compile-time constants; depths other than 8 and 16 bits write nothing.
template <class F>
void WithDepths(int SourceBits, int TargetBits, F&& Body) {
  auto OnTarget = [&](auto SourceBytes) {
    if (TargetBits == 8) Body(SourceBytes, std::integral_constant<int, 1>{});
    if (TargetBits == 16) Body(SourceBytes, std::integral_constant<int, 2>{});
  };
  if (SourceBits == 8) OnTarget(std::integral_constant<int, 1>{});
  if (SourceBits == 16) OnTarget(std::integral_constant<int, 2>{});
}

// Where the Samples samples of the source pixels are: one plane each, or
// side by side in the first pointer's row.
struct TSourceRow {
  std::array<const std::uint8_t*, 4> Planes;  // unused ones repeat the first
  bool Planar;
};

TSourceRow SourceRow(std::span<const void* const> Source, bool Planar, int Samples) {
  TSourceRow Row{{}, Planar};
  for (int K = 0; K < 4; ++K) Row.Planes[K] = Bytes(Source[Planar && K < Samples ? K : 0]);
  return Row;
}

// What is left of a row for the pixel walk once vector code has done
// its first pixels.
struct TRest {
  TSourceRow Row;
  void* Target;
  std::uint32_t Count;
};

// Converts the 16-pixel groups of a whole 8-bit row into 8-bit samples with
// Vector when this processor can.
template <class F>
TRest VectorPart(TSourceRow Row, int Samples, void* Target, bool TargetAlpha, bool BGR, std::uint32_t Count,
                 std::uint8_t Mask, F Vector) {
  std::uint32_t Done = 0;
  if (Mask == 0xFF && VectorRows::Available())
    Done =
        Vector(VectorRows::TRows{Row.Planes, Row.Planar, static_cast<std::uint8_t*>(Target), TargetAlpha, BGR}, Count);
  for (auto& Plane : Row.Planes) Plane += std::size_t(Done) * (Row.Planar ? 1 : Samples);
  return {Row, static_cast<std::uint8_t*>(Target) + std::size_t(Done) * (TargetAlpha ? 4 : 3), Count - Done};
}

// Hands Pixel the samples of every selected pixel (byte-swapped first with
// Swap) and writes its red, green and blue in the target order, leaving a
// fourth target sample as it was. Interleaved rows are walked from one
// cursor with fixed offsets, so that the loop keeps everything in
// registers; planar ones from a cursor per plane.
template <int SourceBytes, int TargetBytes, bool BGR, int Samples, class Fn>
void Walk(const TSourceRow& Row, bool Swap, void* Target, bool TargetAlpha, std::uint32_t Count, std::uint8_t Mask,
          Fn Pixel) {
  WithFlag(SourceBytes == 2 && Swap, [&](auto S) {
    WithFlag(Row.Planar, [&](auto P) {
      constexpr bool UseSwap = decltype(S)::value, Planar = decltype(P)::value;
      constexpr std::size_t Step = Planar ? SourceBytes : Samples * SourceBytes;
      const std::uint8_t *P0 = Row.Planes[0], *P1 = Row.Planes[1], *P2 = Row.Planes[2], *P3 = Row.Planes[3];
      const std::size_t TargetStep = std::size_t(TargetAlpha ? 4 : 3) * TargetBytes;
      std::uint8_t* const First = static_cast<std::uint8_t*>(Target);
      auto Sample = [](const std::uint8_t* At) -> std::uint32_t {
        std::uint32_t V = Load<SourceBytes>(At);
        if constexpr (UseSwap) V = ((V & 0xFF) << 8) | (V >> 8);
        return V;
      };
      ForSelected(Count, Mask, [=](std::uint32_t I, std::uint32_t Taken) {
        const std::size_t At = std::size_t(Taken) * Step;
        auto Nth = [=](const std::uint8_t* Plane, int K) {
          return Planar ? Sample(Plane + At) : Sample(P0 + At + K * SourceBytes);
        };
        TRGB C;
        if constexpr (Samples == 4)
          C = Pixel(Nth(P0, 0), Nth(P1, 1), Nth(P2, 2), Nth(P3, 3));
        else
          C = Pixel(Nth(P0, 0), Nth(P1, 1), Nth(P2, 2));
        std::uint8_t* T = First + std::size_t(I) * TargetStep;
        Store<TargetBytes>(T, BGR ? C.B : C.R);
        Store<TargetBytes>(T + TargetBytes, C.G);
        Store<TargetBytes>(T + 2 * TargetBytes, BGR ? C.R : C.B);
      });
    });
  });
}

// (1 - ink)(1 - K) in the scale of each depth pair, the product truncated:
// ink - ink x K + K never exceeds the largest sample.
template <int SourceBytes, int TargetBytes>
std::uint16_t InkAndBlack(std::uint32_t Ink, std::uint32_t K) {
  if constexpr (SourceBytes == 1) {
    const auto Value = static_cast<std::uint8_t>(255 - (Ink - MulDiv16(Ink, K, 255) + K));
    return TargetBytes == 1 ? Value : Widen(Value);
  } else {
    const auto Covered = static_cast<std::uint16_t>(Ink - MulDiv16(Ink, K, 65535) + K);
    return TargetBytes == 1 ? ClampByte(255 - MulDiv16(Covered, 255, 65535)) : 65535 - Covered;
  }
}

// CIE L*a*b* (L* 0..100, chroma in the units of 8-bit data) to 8-bit red,
// green and blue, with X, Y and Z relative to 1 and no reference white.
TRGB LabToRGB(double L, double A, double B) {
  double X, Y, Z;
  if (L < 7.9996) {
    Y = L / 903.3;
    X = Y + A / 3893.5;
    Z = Y - B / 1557.4;
  } else {
    const double Fy = (L + 16) / 116, Fx = Fy + A / 500, Fz = Fy - B / 200;
    X = Fx * Fx * Fx;
    Y = Fy * Fy * Fy;
    Z = Fz * Fz * Fz;
  }
  return {RoundClamped(255 * (2.998 * X - 1.458 * Y - 0.541 * Z), 255),
          RoundClamped(255 * (-0.952 * X + 1.893 * Y + 0.059 * Z), 255),
          RoundClamped(255 * (0.099 * X - 0.198 * Y + 1.099 * Z), 255)};
}

}  // namespace

// ---------------------------------------------------------------------------
// YCbCr and PhotoYCC tables

void TColorManager::CreateYCbCrLookup() {
  const float Kr = FYCbCrCoefficients[0], Kg = FYCbCrCoefficients[1], Kb = FYCbCrCoefficients[2];
  const float F1 = 2 - 2 * Kr, F2 = Kr * F1 / Kg, F3 = 2 - 2 * Kb, F4 = Kb * F3 / Kg;
  const bool PhotoYCC = FSourceColorScheme == csPhotoYCC;
  const int Centre2 = PhotoYCC ? 156 : 128, Centre3 = PhotoYCC ? 137 : 128;
  for (auto* Table : {&FCrToRedTable, &FCbToBlueTable, &FCrToGreenTable, &FCbToGreenTable}) Table->resize(256);
  for (int I = 0; I < 256; ++I) {
    const int D2 = I - Centre2, D3 = I - Centre3;
    FCrToRedTable[I] = TableEntry(double(F1) * D3);
    FCbToBlueTable[I] = TableEntry(double(F3) * D2);
    FCrToGreenTable[I] = -TableEntry(double(F2) * D3);
    FCbToGreenTable[I] = -TableEntry(double(F4) * D2);
  }
  FYCbCrFactors = {F1, F2, F3, F4};
  FTablesInRangeLimit = true;
  for (const auto* Table : {&FCrToRedTable, &FCbToBlueTable, &FCrToGreenTable, &FCbToGreenTable})
    for (std::int32_t V : *Table) FTablesInRangeLimit = FTablesInRangeLimit && std::abs(V) <= RangeLimitEntry;
  FChromaFactors =
      VectorRows::FitChromaTables(FCrToRedTable, FCbToBlueTable, FCrToGreenTable, FCbToGreenTable, Centre2, Centre3);
}

// ---------------------------------------------------------------------------
// Rows

template <bool BGR>
void TColorManager::ConvertCMYKRow(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                   std::uint8_t Mask) {
  const bool Swap = SourceOptions.Contains(coNeedByteSwap), TargetAlpha = TargetOptions.Contains(coAlpha);
  WithDepths(FSourceBitsPerSample, FTargetBitsPerSample, [&](auto S, auto T) {
    constexpr int SourceBytes = decltype(S)::value, TargetBytes = decltype(T)::value;
    TRest Rest{SourceRow(Source, IsPlanar(Source), 4), Target, Count};
    if constexpr (SourceBytes == 1 && TargetBytes == 1)
      Rest = VectorPart(Rest.Row, 4, Target, TargetAlpha, BGR, Count, Mask, VectorRows::CMYKRow);
    Walk<SourceBytes, TargetBytes, BGR, 4>(
        Rest.Row, Swap, Rest.Target, TargetAlpha, Rest.Count, Mask,
        [](std::uint32_t C, std::uint32_t M, std::uint32_t Y, std::uint32_t K) {
          return TRGB{InkAndBlack<SourceBytes, TargetBytes>(C, K), InkAndBlack<SourceBytes, TargetBytes>(M, K),
                      InkAndBlack<SourceBytes, TargetBytes>(Y, K)};
        });
  });
}

template <bool BGR>
void TColorManager::ConvertLabRow(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                  std::uint8_t Mask) {
  const bool Swap = SourceOptions.Contains(coNeedByteSwap), TargetAlpha = TargetOptions.Contains(coAlpha);
  const bool ByteRange = SourceOptions.Contains(coLabByteRange), Offset = SourceOptions.Contains(coLabChromaOffset);
  WithDepths(FSourceBitsPerSample, FTargetBitsPerSample, [&](auto S, auto T) {
    constexpr int SourceBytes = decltype(S)::value, TargetBytes = decltype(T)::value;
    // 16-bit samples span the range of 8-bit ones 256 times finer: L* of
    // 0..65535 with coLabByteRange, chroma in 1/256 units around 32768.
    constexpr double Wide = SourceBytes == 2 ? 256 : 1;
    constexpr std::int32_t Centre = SourceBytes == 2 ? 32768 : 128;
    const double LScale = ByteRange ? 1 / (SourceBytes == 2 ? 655.35 : 2.55) : 1;
    auto Chroma = [Offset](std::uint32_t V) {
      const std::int32_t Signed = SourceBytes == 2 ? std::int16_t(V) : std::int8_t(V);
      return (Offset ? std::int32_t(V) - Centre : Signed) / Wide;
    };
    Walk<SourceBytes, TargetBytes, BGR, 3>(
        SourceRow(Source, IsPlanar(Source), 3), Swap, Target, TargetAlpha, Count, Mask,
        [=](std::uint32_t L, std::uint32_t A, std::uint32_t B) {
          const TRGB C = LabToRGB(L * LScale, Chroma(A), Chroma(B));
          return AtTargetDepth<TargetBytes>(std::uint8_t(C.R), std::uint8_t(C.G), std::uint8_t(C.B));
        });
  });
}

template <bool BGR, bool PhotoYCC>
void TColorManager::ConvertYCCRow(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                  std::uint8_t Mask) {
  if (FCrToRedTable.empty()) CreateYCbCrLookup();  // called without a selection
  const bool Swap = SourceOptions.Contains(coNeedByteSwap), TargetAlpha = TargetOptions.Contains(coAlpha);
  const std::int32_t *CrToRed = FCrToRedTable.data(), *CbToBlue = FCbToBlueTable.data(),
                     *CrToGreen = FCrToGreenTable.data(), *CbToGreen = FCbToGreenTable.data();
  const std::array<float, 4> F = FYCbCrFactors;
  WithDepths(FSourceBitsPerSample, FTargetBitsPerSample, [&](auto S, auto T) {
    constexpr int SourceBytes = decltype(S)::value, TargetBytes = decltype(T)::value;
    TRest Rest{SourceRow(Source, IsPlanar(Source), 3), Target, Count};
    if constexpr (SourceBytes == 1 && TargetBytes == 1)
      if (FChromaFactors)
        Rest = VectorPart(Rest.Row, 3, Target, TargetAlpha, BGR, Count, Mask,
                          [this](const VectorRows::TRows& Rows, std::uint32_t N) {
                            return VectorRows::YCbCrRow(*FChromaFactors, Rows, N);
                          });
    auto Convert = [&](auto Pixel) {
      Walk<SourceBytes, TargetBytes, BGR, 3>(Rest.Row, Swap, Rest.Target, TargetAlpha, Rest.Count, Mask, Pixel);
    };
    if constexpr (SourceBytes == 2 && TargetBytes == 2) {
      if constexpr (PhotoYCC) {
        // Photo-CD's own constants; 40092 and 35209 are its chroma centres
        // 156 and 137 widened x 257.
        Convert([](std::uint32_t Y, std::uint32_t C1, std::uint32_t C2) {
          const float Luma = Y * 1.3584f, D1 = float(C1) - 40092, D2 = float(C2) - 35209;
          return TRGB{RoundClamped(Luma + 1.8215f * D2, 65535),
                      RoundClamped(Luma - 0.9271435f * D2 - 0.4302726f * D1, 65535),
                      RoundClamped(Luma + 2.2179f * D1, 65535)};
        });
      } else {
        // The weights' factors around the 16-bit chroma centre.
        Convert([F](std::uint32_t Y, std::uint32_t Cb, std::uint32_t Cr) {
          const float Luma = float(Y), D2 = float(Cb) - 32768, D3 = float(Cr) - 32768;
          return TRGB{RoundClamped(Luma + F[0] * D3, 65535), RoundClamped(Luma - F[1] * D3 - F[3] * D2, 65535),
                      RoundClamped(Luma + F[2] * D2, 65535)};
        });
      }
    } else {
      // Clamped by one lookup where the tables allow it, as they do for
      // any weights between 0 and 1 that sum to 1.
      WithFlag(FTablesInRangeLimit, [&](auto L) {
        constexpr bool Lookup = decltype(L)::value;
        const std::uint8_t* Limit = RangeLimit.Limit();
        auto Clamp = [Limit](std::int32_t V) { return Lookup ? Limit[V] : ClampByte(V); };
        Convert([=](std::uint32_t Y, std::uint32_t Cb, std::uint32_t Cr) {
          if constexpr (SourceBytes == 2) {
            Y = Reduce(Y);
            Cb = Reduce(Cb);
            Cr = Reduce(Cr);
          }
          const auto Luma = static_cast<std::int32_t>(Y);
          return AtTargetDepth<TargetBytes>(Clamp(Luma + CrToRed[Cr]), Clamp(Luma + CbToGreen[Cb] + CrToGreen[Cr]),
                                            Clamp(Luma + CbToBlue[Cb]));
        });
      });
    }
  });
}

void TColorManager::RowConvertCMYK2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                       std::uint8_t Mask) {
  ConvertCMYKRow<false>(Source, Target, Count, Mask);
}

void TColorManager::RowConvertCMYK2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                       std::uint8_t Mask) {
  ConvertCMYKRow<true>(Source, Target, Count, Mask);
}

void TColorManager::RowConvertCIELAB2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                         std::uint8_t Mask) {
  ConvertLabRow<false>(Source, Target, Count, Mask);
}

void TColorManager::RowConvertCIELAB2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                         std::uint8_t Mask) {
  ConvertLabRow<true>(Source, Target, Count, Mask);
}

void TColorManager::RowConvertYCbCr2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                        std::uint8_t Mask) {
  ConvertYCCRow<false, false>(Source, Target, Count, Mask);
}

void TColorManager::RowConvertYCbCr2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                        std::uint8_t Mask) {
  ConvertYCCRow<true, false>(Source, Target, Count, Mask);
}

void TColorManager::RowConvertPhotoYCC2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                           std::uint8_t Mask) {
  ConvertYCCRow<false, true>(Source, Target, Count, Mask);
}

void TColorManager::RowConvertPhotoYCC2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                           std::uint8_t Mask) {
  ConvertYCCRow<true, true>(Source, Target, Count, Mask);
}
