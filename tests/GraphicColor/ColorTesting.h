// Shared by the colour tests: schemes set together with the samples per
// pixel that go with them, as readers set them.
#pragma once

#include "GraphicColor/GraphicColor.h"

inline void SetSchemes(TColorManager& CM, TColorScheme Source, TColorScheme Target) {
  CM.SetSourceColorScheme(Source);
  CM.SetTargetColorScheme(Target);
  if (const std::uint8_t Samples = SamplesPerPixelOf(Source)) CM.SetSourceSamplesPerPixel(Samples);
  if (const std::uint8_t Samples = SamplesPerPixelOf(Target)) CM.SetTargetSamplesPerPixel(Samples);
}
