// libFuzzer entry for the colour engine: a random layout, options, gamma,
// luma weights (any float, not-a-number included), mask and row, converted
// between buffers of exactly the sizes the manager gives for Count pixels
// (planes of Count samples, two to four of them), and a palette built from a
// colour table of exactly ColorCount entries. The sanitizers report any step
// outside them and any overflowing arithmetic; the manager's own refusals
// are not findings.
#include <cstdint>
#include <cstring>
#include <vector>

#include "GraphicColor/GraphicColor.h"

namespace {

// Takes bytes from the input, zeros once it is used up.
struct TInput {
  const std::uint8_t* Data;
  std::size_t Size;
  std::uint8_t Byte() {
    if (!Size) return 0;
    --Size;
    return *Data++;
  }
  float Float() {
    std::uint8_t B[4] = {Byte(), Byte(), Byte(), Byte()};
    float F;
    std::memcpy(&F, B, 4);
    return F;
  }
  std::vector<std::uint8_t> Block(std::size_t Count) {
    std::vector<std::uint8_t> B(Count);
    for (auto& V : B) V = Byte();
    return B;
  }
};

void FuzzRow(TInput& In) {
  TColorManager CM;
  CM.SetSourceColorScheme(static_cast<TColorScheme>(In.Byte() % (csPhotoYCC + 1)));
  CM.SetTargetColorScheme(static_cast<TColorScheme>(In.Byte() % (csPhotoYCC + 1)));
  CM.SetSourceBitsPerSample(static_cast<std::uint8_t>(In.Byte() % 16 + 1));
  CM.SetTargetBitsPerSample(static_cast<std::uint8_t>(In.Byte() % 16 + 1));
  const std::uint8_t Samples[] = {1, 3, 4};
  CM.SetSourceSamplesPerPixel(Samples[In.Byte() % 3]);
  CM.SetTargetSamplesPerPixel(Samples[In.Byte() % 3]);
  std::uint8_t Options = In.Byte();
  if (Options & 1) CM.SourceOptions.Include(coNeedByteSwap);
  if (Options & 2) CM.TargetOptions.Include(coApplyGamma);
  if (Options & 4) CM.SetGamma(In.Byte() / 32.0f, In.Byte() / 16.0f);
  const std::uint8_t Mask = In.Byte();
  const std::uint32_t Count = In.Byte();
  const bool Planar = Options & 8;
  const std::uint8_t More = In.Byte();
  if (More & 1) CM.SourceOptions.Include(coLabByteRange);
  if (More & 2) CM.SourceOptions.Include(coLabChromaOffset);
  const std::size_t Pointers = 2 + (More >> 3) % 3;
  try {
    if (More & 4) {
      const float Weights[] = {In.Float(), In.Float(), In.Float()};
      CM.SetYCbCrParameters(Weights, 1, 1);
    }
    CM.PrepareConversion();
    if (Options & 16) CM.SourceOptions.Exclude(coAlpha);  // readers may drop alpha after the selection
    std::vector<std::uint8_t> Target = In.Block(CM.TargetRowBytes(Count));
    if (Planar) {
      // Grey and indexed rows are read from the first pointer only, and CMYK
      // rows without their four planes, interleaved.
      const TColorScheme S = CM.SourceColorScheme();
      const bool FirstOnly = S == csIndexed || S == csG || S == csGA || (S == csCMYK && Pointers != 4);
      const std::size_t PlaneBytes = (std::size_t(Count) * CM.SourceBitsPerSample() + 7) / 8;
      std::vector<std::uint8_t> P0 = In.Block(FirstOnly ? CM.SourceRowBytes(Count) : PlaneBytes), P1 = In.Block(PlaneBytes), P2 = In.Block(PlaneBytes),
                                P3 = In.Block(PlaneBytes);
      const void* Planes[] = {P0.data(), P1.data(), P2.data(), P3.data()};
      CM.ConvertRow(std::span<const void* const>(Planes, Pointers), Target.data(), Count, Mask);
    } else {
      std::vector<std::uint8_t> Row = In.Block(CM.SourceRowBytes(Count));
      CM.ConvertRow({Row.data()}, Target.data(), Count, Mask);
    }
  } catch (const EColorConversionError&) {
  }
}

void FuzzPalette(TInput& In) {
  TColorManager CM;
  CM.SetSourceBitsPerSample(static_cast<std::uint8_t>(In.Byte() % 16 + 1));
  CM.SetTargetBitsPerSample(static_cast<std::uint8_t>(In.Byte() % 16 + 1));
  const std::uint8_t Options = In.Byte();
  if (Options & 1) CM.SourceOptions.Include(coNeedByteSwap);
  if (Options & 2) CM.TargetOptions.Include(coApplyGamma);
  const auto Format = static_cast<TRawPaletteFormat>(In.Byte() % (pfPlane16Quad + 1));
  const std::uint32_t ColorCount = In.Byte() | (In.Byte() & 1) << 8;
  const bool Wide = Format >= pfInterlaced16Triple;
  const bool Planar = Format == pfPlane8Triple || Format == pfPlane8Quad || Format == pfPlane16Triple || Format == pfPlane16Quad;
  const bool Quad = Format == pfInterlaced8Quad || Format == pfInterlaced16Quad;
  const std::size_t Entries = std::min<std::uint32_t>(ColorCount, 256);
  const std::size_t Bytes = Entries * (Wide ? 2 : 1) * (Planar ? 1 : Quad ? 4 : 3);
  std::vector<std::uint8_t> A = In.Block(Bytes), B = In.Block(Planar ? Bytes : 0), C = In.Block(Planar ? Bytes : 0);
  const void* Planes[] = {A.data(), B.data(), C.data()};
  CM.CreateColorPalette(std::span<const void* const>(Planes, Planar ? 3 : 1), Format, ColorCount, Options & 4);
  CM.CreateGrayscalePalette(Options & 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TInput In{Data, Size};
  if (In.Byte() & 1)
    FuzzPalette(In);
  else
    FuzzRow(In);
  return 0;
}
