// Row converters for RGB, BGR, grey and indexed samples. Each picks its
// component conversion and strides once per row, then walks the pixels; a
// row that needs no change at all is copied in one block.
#include <array>
#include <cstring>

#include "GraphicColor/GraphicColor.h"
#include "GraphicColor/RowWalk.h"

namespace {

using namespace RowWalk;

// Cursors of a colour row: the three colour samples in source order and the
// alpha sample, as offsets from their bases (planes, or one pixel's samples).
struct TColorWalk {
  // With separate planes each cursor moves by one sample per pixel, with interleaved pixels by a
  // whole pixel, so the same loop in WalkColor serves both layouts. ConvertColorRow fills every
  // field before the walk starts.
  std::array<const std::uint8_t*, 4> Base;
  std::size_t SourceStep;  // bytes every cursor advances per selected pixel
  std::uint8_t* Target;
  std::size_t TargetStep;  // bytes per target pixel
  bool CopyAlpha;
};

// The cursors are copied into locals first: the byte stores into the target
// may alias anything, and would otherwise reload them for every pixel.
template <int SourceBytes, int TargetBytes, bool Exchange, class ColorFn, class AlphaFn>
void WalkColor(const TColorWalk& W, std::uint32_t Count, std::uint8_t Mask, ColorFn Color, AlphaFn Alpha) {
  // Exchange swaps the roles of the first and third source cursors at compile time; the target is
  // still written in ascending order, so no branch reaches the pixel loop.
  const std::uint8_t *First = W.Base[Exchange ? 2 : 0], *Second = W.Base[1], *Third = W.Base[Exchange ? 0 : 2],
                     *Fourth = W.Base[3];
  std::uint8_t* const Target = W.Target;
  const std::size_t SourceStep = W.SourceStep, TargetStep = W.TargetStep;
  auto Convert = [=](std::uint32_t I, std::uint32_t Taken) {
    const std::size_t S = std::size_t(Taken) * SourceStep;
    std::uint8_t* T = Target + std::size_t(I) * TargetStep;
    // Each sample is stored before the next one is loaded, so an exchanging conversion of
    // interleaved pixels cannot run in place: the first store would overwrite the sample that the
    // third load still needs.
    Store<TargetBytes>(T, Color(Load<SourceBytes>(First + S)));
    Store<TargetBytes>(T + TargetBytes, Color(Load<SourceBytes>(Second + S)));
    Store<TargetBytes>(T + 2 * TargetBytes, Color(Load<SourceBytes>(Third + S)));
  };
  if (W.CopyAlpha)
    ForSelected(Count, Mask, [=](std::uint32_t I, std::uint32_t Taken) {
      Convert(I, Taken);
      // Alpha has its own conversion, which lets the callers leave gamma out of it while still
      // changing its depth and byte order.
      Store<TargetBytes>(Target + std::size_t(I) * TargetStep + 3 * TargetBytes,
                         Alpha(Load<SourceBytes>(Fourth + std::size_t(Taken) * SourceStep)));
    });
  else
    ForSelected(Count, Mask, Convert);
}

// One sample per target pixel, Step bytes apart in the source.
template <int SourceBytes, int TargetBytes, class Fn>
void WalkGray(const std::uint8_t* S, std::size_t Step, std::uint8_t* T, std::uint32_t Count, std::uint8_t Mask,
              Fn Convert) {
  ForSelected(Count, Mask, [=](std::uint32_t I, std::uint32_t Taken) {
    Store<TargetBytes>(T + std::size_t(I) * TargetBytes, Convert(Load<SourceBytes>(S + std::size_t(Taken) * Step)));
  });
}

// Packed samples of 1 to 8 bits, the first in the most significant bits; a
// sample of 3, 5, 6 or 7 bits may straddle two bytes.
std::uint32_t GetPacked(const std::uint8_t* Row, std::uint64_t Index, int Bits) {
  // The caller must keep Index inside the row, as there is no length to check against. The result
  // never exceeds 2^Bits - 1, which RowConvertIndexed8 relies on for its table lookup.
  if (Bits == 8) return Row[Index];
  std::uint64_t Bit = Index * Bits;
  std::size_t Byte = static_cast<std::size_t>(Bit >> 3);
  // For 3-bit sample 2, Bit is 6, Byte is 0 and Shift is 16 - 6 - 3 = 7: the sample takes the last
  // two bits of byte 0 and the first bit of byte 1.
  int Shift = 16 - int(Bit & 7) - Bits;  // within the two bytes from Byte
  std::uint32_t Pair = std::uint32_t(Row[Byte]) << 8;
  // A shift of 8 or more means the sample ends within the first byte. Reading the second byte only
  // below that keeps the last sample of a row from touching memory after it.
  if (Shift < 8) Pair |= Row[Byte + 1];
  return (Pair >> Shift) & ((1u << Bits) - 1);
}

// The counterpart of GetPacked, with the same bit layout. It reads, merges and writes back, so
// neighbouring samples in the same byte survive, among them those of pixels the mask leaves out.
void PutPacked(std::uint8_t* Row, std::uint64_t Index, int Bits, std::uint32_t Value) {
  if (Bits == 8) {
    Row[Index] = static_cast<std::uint8_t>(Value);
    return;
  }
  std::uint64_t Bit = Index * Bits;
  std::size_t Byte = static_cast<std::size_t>(Bit >> 3);
  int Shift = 16 - int(Bit & 7) - Bits;
  // Field marks the bits to replace within the byte pair. For 4-bit sample 1, Shift is 8 and Field
  // is 0x0F00, so a value of 10 becomes 0x0A00 and only the low half of the first byte changes.
  // Value bits above the sample's width are cut off by the same mask.
  std::uint32_t Field = ((1u << Bits) - 1) << Shift;
  std::uint32_t Put = (Value << Shift) & Field;
  Row[Byte] = static_cast<std::uint8_t>((Row[Byte] & ~(Field >> 8)) | (Put >> 8));
  // As in GetPacked, the second byte is touched only when the sample reaches into it; the cast
  // drops the upper bits of ~Field.
  if (Shift < 8) Row[Byte + 1] = static_cast<std::uint8_t>((Row[Byte + 1] & ~Field) | Put);
}

// The highest level of a depth, for example 15 for 4 bits. The computation is done in 32 bits, so
// 16 bits would still give 65535.
std::uint16_t MaxOf(int Bits) { return static_cast<std::uint16_t>((1u << Bits) - 1); }

}  // namespace

// ---------------------------------------------------------------------------
// RGB and BGR

template <bool Exchange>
void TColorManager::ConvertColorRow(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                    std::uint8_t Mask) {
  const int SourceBits = FSourceBitsPerSample, TargetBits = FTargetBitsPerSample;
  auto Whole = [](int Bits) { return Bits == 8 || Bits == 16; };
  // Any depth other than 8 or 16 bits, on either side, leaves the target row untouched and reports
  // nothing.
  if (!Whole(SourceBits) || !Whole(TargetBits)) return;
  const bool SourceAlpha = SourceOptions.Contains(coAlpha), TargetAlpha = TargetOptions.Contains(coAlpha);
  const bool Gamma = TargetOptions.Contains(coApplyGamma), Swap = SourceOptions.Contains(coNeedByteSwap);
  const std::size_t SampleBytes = SourceBits / 8;

  TColorWalk W;
  // More than one pointer means separate planes: three are needed, and a fourth when the source
  // options contain coAlpha.
  if (Source.size() > 1) {
    for (std::size_t K = 0; K < 3; ++K) W.Base[K] = Bytes(Source[K]);
    // Without alpha the fourth cursor only needs some valid value; it is never loaded from,
    // because CopyAlpha is then false.
    W.Base[3] = SourceAlpha ? Bytes(Source[3]) : W.Base[0];
    W.SourceStep = SampleBytes;
  } else {
    // In three-sample pixels the fourth cursor lands on the next pixel's first sample, which does
    // no harm for the same reason.
    for (std::size_t K = 0; K < 4; ++K) W.Base[K] = Bytes(Source[0]) + K * SampleBytes;
    W.SourceStep = (SourceAlpha ? 4 : 3) * SampleBytes;
  }
  W.Target = static_cast<std::uint8_t*>(Target);
  // A 16-bit target pixel takes 8 bytes with alpha and 6 without.
  W.TargetStep = (TargetAlpha ? 4 : 3) * std::size_t(TargetBits / 8);
  // If only the target has alpha, its fourth sample is stepped over and keeps its old content; if
  // only the source has it, SourceStep skips it.
  W.CopyAlpha = SourceAlpha && TargetAlpha;

  // At equal depth, equal steps mean that both sides have alpha or neither has, so the block copy
  // carries the right samples. A partial mask rules it out, since it would overwrite pixels that
  // must be kept.
  if (!Exchange && SourceBits == 8 && TargetBits == 8 && !Gamma && Source.size() == 1 && Mask == 0xFF &&
      W.SourceStep == W.TargetStep) {
    std::memcpy(Target, Source[0], std::size_t(Count) * W.TargetStep);
    return;
  }

  if (SourceBits == 8 && TargetBits == 8) {
    // WithFlag instantiates the body for both values of the flag, and the row's flag picks one
    // before the walk begins.
    WithFlag(Gamma, [&](auto G) {
      constexpr bool UseGamma = decltype(G)::value;
      WalkColor<1, 1, Exchange>(
          W, Count, Mask,
          [this](std::uint8_t V) { return UseGamma ? ComponentGammaConvert(V) : ComponentNoConvert8(V); },
          [](std::uint8_t V) { return V; });
    });
  } else if (SourceBits == 8) {
    // Widened after gamma; the source's swap flag decides the byte order written.
    WithFlag(Gamma, [&](auto G) {
      WithFlag(Swap, [&](auto S) {
        constexpr bool UseGamma = decltype(G)::value, UseSwap = decltype(S)::value;
        auto Out = [this](std::uint16_t V) { return UseSwap ? ComponentSwapConvert(V) : ComponentNoConvert16(V); };
        WalkColor<1, 2, Exchange>(
            W, Count, Mask,
            [this, Out](std::uint8_t V) { return Out(Widen(UseGamma ? ComponentGammaConvert(V) : V)); },
            [Out](std::uint8_t V) { return Out(Widen(V)); });
      });
    });
  } else if (TargetBits == 8) {
    // Colour chooses among four conversions and alpha between two: both follow the swap flag, but
    // only colour follows the gamma flag.
    WithFlag(Gamma, [&](auto G) {
      WithFlag(Swap, [&](auto S) {
        constexpr bool UseGamma = decltype(G)::value, UseSwap = decltype(S)::value;
        auto Alpha = [this](std::uint16_t V) {
          return UseSwap ? ComponentSwapScaleConvert(V) : ComponentScaleConvert(V);
        };
        auto Color = [this](std::uint16_t V) {
          if constexpr (UseGamma)
            return UseSwap ? ComponentSwapScaleGammaConvert(V) : ComponentScaleGammaConvert(V);
          else
            return UseSwap ? ComponentSwapScaleConvert(V) : ComponentScaleConvert(V);
        };
        WalkColor<2, 1, Exchange>(W, Count, Mask, Color, Alpha);
      });
    });
  } else {
    // Colour and alpha share one conversion here; coApplyGamma has no effect when both depths are
    // 16 bits.
    WithFlag(Swap, [&](auto S) {
      constexpr bool UseSwap = decltype(S)::value;
      auto Same = [this](std::uint16_t V) { return UseSwap ? ComponentSwapConvert(V) : ComponentNoConvert16(V); };
      WalkColor<2, 2, Exchange>(W, Count, Mask, Same, Same);
    });
  }
}

// Equal orders on both sides need no exchange, so this and RowConvertRGB2RGB run the same
// instantiation, including its block copy.
void TColorManager::RowConvertBGR2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                      std::uint8_t Mask) {
  ConvertColorRow<false>(Source, Target, Count, Mask);
}

void TColorManager::RowConvertRGB2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                      std::uint8_t Mask) {
  ConvertColorRow<false>(Source, Target, Count, Mask);
}

// Swapping the outer samples is its own inverse: 1, 2, 3 becomes 3, 2, 1 and back again. The same
// instantiation therefore serves RowConvertRGB2BGR.
void TColorManager::RowConvertBGR2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                      std::uint8_t Mask) {
  ConvertColorRow<true>(Source, Target, Count, Mask);
}

void TColorManager::RowConvertRGB2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                      std::uint8_t Mask) {
  ConvertColorRow<true>(Source, Target, Count, Mask);
}

// ---------------------------------------------------------------------------
// Grey

void TColorManager::RowConvertGray(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                   std::uint8_t Mask) {
  // Only the four pairings of 8 and 16 bits are handled; with any other depth the target stays as
  // it was. The target holds one sample per pixel, without room for alpha.
  const int SourceBits = FSourceBitsPerSample, TargetBits = FTargetBitsPerSample;
  const std::uint8_t* S = Bytes(Source[0]);
  auto* T = static_cast<std::uint8_t*>(Target);
  const std::size_t Samples = SourceOptions.Contains(coAlpha) ? 2 : 1;  // any alpha is skipped
  const bool Swap = SourceOptions.Contains(coNeedByteSwap);
  if (SourceBits == 8 && TargetBits == 8) {
    // Interleaved alpha or a partial mask forces the pixel walk, since source and target positions
    // then no longer match byte for byte.
    if (Samples == 1 && Mask == 0xFF)
      std::memcpy(T, S, Count);
    else
      WalkGray<1, 1>(S, Samples, T, Count, Mask, [](std::uint8_t V) { return V; });
  } else if (SourceBits == 8 && TargetBits == 16) {
    // Both bytes of a widened level are equal, 0x12 becoming 0x1212, so the result reads the same
    // in either byte order.
    WalkGray<1, 2>(S, Samples, T, Count, Mask, Widen);  // never swapped
  } else if (SourceBits == 16 && TargetBits == 8) {
    WithFlag(Swap, [&](auto Sw) {
      constexpr bool UseSwap = decltype(Sw)::value;
      // The step is in bytes: 2 for plain words, 4 when an alpha word follows each grey one.
      WalkGray<2, 1>(S, 2 * Samples, T, Count, Mask, [this](std::uint16_t V) {
        return UseSwap ? ComponentSwapScaleConvert(V) : ComponentScaleConvert(V);
      });
    });
  } else if (SourceBits == 16 && TargetBits == 16) {
    WithFlag(Swap, [&](auto Sw) {
      constexpr bool UseSwap = decltype(Sw)::value;
      WalkGray<2, 2>(S, 2 * Samples, T, Count, Mask, [this](std::uint16_t V) {
        return UseSwap ? ComponentSwapConvert(V) : ComponentNoConvert16(V);
      });
    });
  }
}

// ---------------------------------------------------------------------------
// Indices and packed grey levels

void TColorManager::RowConvertIndexed8(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                       std::uint8_t Mask) {
  const int SourceBits = FSourceBitsPerSample, TargetBits = FTargetBitsPerSample;
  // Packed access covers at most 8 bits per sample; deeper rows on either side leave the target
  // unchanged.
  if (SourceBits > 8 || TargetBits > 8) return;
  const std::uint8_t* S = Bytes(Source[0]);
  auto* T = static_cast<std::uint8_t*>(Target);
  if (SourceBits == TargetBits && Mask == 0xFF) {
    // The size is rounded up to whole bytes: five 4-bit samples are 20 bits, so 3 bytes are
    // copied, including the unused bits of the last one. The 64-bit product keeps long rows from
    // overflowing.
    std::memcpy(T, S, static_cast<std::size_t>((std::uint64_t(SourceBits) * Count + 7) / 8));
    return;
  }
  // A level of one depth becomes the proportional level of the other
  // (1 bit to 8 bits: 0 and 255; 4 bits to 8 bits: x 17).
  const std::uint16_t SourceMax = MaxOf(SourceBits), TargetMax = MaxOf(TargetBits);
  std::array<std::uint8_t, 256> Rescale;
  // Only entries 0 to SourceMax are filled, and GetPacked cannot return more. V is wider than a
  // byte so that the loop can end at SourceMax 255 instead of wrapping to 0. From 2 to 4 bits,
  // level 2 becomes 2 x 15 / 3 = 10.
  for (std::uint16_t V = 0; V <= SourceMax; ++V) Rescale[V] = static_cast<std::uint8_t>(MulDiv16(V, TargetMax, SourceMax));
  ForSelected(Count, Mask, [&](std::uint32_t I, std::uint32_t Taken) {
    PutPacked(T, I, TargetBits, Rescale[GetPacked(S, Taken, SourceBits)]);
  });
}

void TColorManager::RowConvertIndexedBoth16(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                            std::uint8_t Mask) {
  // The depths are not consulted: both rows are taken to hold one 16-bit word per pixel.
  const std::uint8_t* S = Bytes(Source[0]);
  auto* T = static_cast<std::uint8_t*>(Target);
  const bool Swap = SourceOptions.Contains(coNeedByteSwap);
  if (!Swap && Mask == 0xFF) {
    std::memcpy(T, S, std::size_t(Count) * 2);
    return;
  }
  // Reached with a swap, a partial mask or both, so the case without a swap is still needed here.
  WithFlag(Swap, [&](auto Sw) {
    constexpr bool UseSwap = decltype(Sw)::value;
    WalkGray<2, 2>(S, 2, T, Count, Mask, [this](std::uint16_t V) {
      return UseSwap ? ComponentSwapConvert(V) : ComponentNoConvert16(V);
    });
  });
}

void TColorManager::RowConvertIndexedSource16(std::span<const void* const> Source, void* Target,
                                              std::uint32_t Count, std::uint8_t Mask) {
  const int TargetBits = FTargetBitsPerSample;
  if (TargetBits > 8) return;
  const std::uint8_t* S = Bytes(Source[0]);
  auto* T = static_cast<std::uint8_t*>(Target);
  const bool Swap = SourceOptions.Contains(coNeedByteSwap);
  const std::uint16_t TargetMax = MaxOf(TargetBits);
  ForSelected(Count, Mask, [&](std::uint32_t I, std::uint32_t Taken) {
    std::uint16_t V = Load<2>(S + 2 * std::size_t(Taken));
    // The swap must come before the scaling, which needs the sample's numeric value.
    if (Swap) V = ComponentSwapConvert(V);
    // Scaled for each pixel rather than through a table: for a 4-bit target, 4369 becomes 4369 x
    // 15 / 65535 = 1 and 65535 becomes 15.
    PutPacked(T, I, TargetBits, MulDiv16(V, TargetMax, 65535));
  });
}

void TColorManager::RowConvertIndexedTarget16(std::span<const void* const> Source, void* Target,
                                              std::uint32_t Count, std::uint8_t Mask) {
  const int SourceBits = FSourceBitsPerSample;
  if (SourceBits > 8) return;
  const std::uint8_t* S = Bytes(Source[0]);
  auto* T = static_cast<std::uint8_t*>(Target);
  const bool Swap = SourceOptions.Contains(coNeedByteSwap);
  const std::uint16_t SourceMax = MaxOf(SourceBits);
  ForSelected(Count, Mask, [&](std::uint32_t I, std::uint32_t Taken) {
    // The full source range is stretched over the full word range: 4-bit level 5 becomes 5 x 65535
    // / 15 = 21845, and the highest level becomes 65535.
    std::uint16_t V = MulDiv16(static_cast<std::uint16_t>(GetPacked(S, Taken, SourceBits)), 65535, SourceMax);
    // Packed samples have no byte order of their own, so the source's swap flag applies to the
    // words written, after scaling.
    Store<2>(T + 2 * std::size_t(I), Swap ? ComponentSwapConvert(V) : V);
  });
}
