// TColorManager: configuration, the choice of the row converter, the bitmap
// format of a layout, the gamma table and the YCbCr parameters.
#include <algorithm>
#include <cmath>

#include "GraphicColor/GraphicColor.h"
#include "GraphicStrings.h"

namespace {

bool HasAlpha(TColorScheme Scheme) { return Scheme == csGA || Scheme == csRGBA || Scheme == csBGRA; }
bool IsRGB(TColorScheme Scheme) { return Scheme == csRGB || Scheme == csRGBA; }
bool IsBGR(TColorScheme Scheme) { return Scheme == csBGR || Scheme == csBGRA; }

bool Fits(TColorScheme Scheme, std::uint8_t Samples) {
  return SamplesPerPixelOf(Scheme) == 0 || SamplesPerPixelOf(Scheme) == Samples;
}

// Largest value of a sample of Bits bits, at most 255: the levels of the
// 8-bit stage the gamma table and the palettes work at.
int Levels(int Bits) { return Bits >= 8 ? 255 : (1 << Bits) - 1; }

}  // namespace

std::uint8_t SamplesPerPixelOf(TColorScheme Scheme) {
  switch (Scheme) {
    case csIndexed: case csG: case csGA: return 1;
    case csRGB: case csBGR: case csCMY: case csCIELab: case csYCbCr: case csPhotoYCC: return 3;
    case csRGBA: case csBGRA: case csCMYK: return 4;
    default: return 0;
  }
}

TColorManager::TColorManager() { SetGamma(1.0f, 2.2f); }

void TColorManager::Error(const std::string& Message) const { throw EColorConversionError(Message); }

// ---------------------------------------------------------------------------
// Configuration

void TColorManager::SetDepth(std::uint8_t& Field, std::uint8_t Value) {
  if (Value < 1 || Value > 16) Error(gesInvalidSampleDepth);
  if (Field != Value) {
    Field = Value;
    FChanged = true;
  }
}

void TColorManager::SetSamples(std::uint8_t& Field, std::uint8_t Value) {
  if (Value != 1 && Value != 3 && Value != 4) Error(gesInvalidPixelDepth);
  if (Field != Value) {
    Field = Value;
    FChanged = true;
  }
}

void TColorManager::SetScheme(TColorScheme& Field, TColorScheme Value) {
  if (Field != Value) {
    Field = Value;
    FChanged = true;
  }
}

void TColorManager::SetSourceBitsPerSample(std::uint8_t Value) { SetDepth(FSourceBitsPerSample, Value); }
void TColorManager::SetTargetBitsPerSample(std::uint8_t Value) { SetDepth(FTargetBitsPerSample, Value); }
void TColorManager::SetSourceSamplesPerPixel(std::uint8_t Value) { SetSamples(FSourceSamplesPerPixel, Value); }
void TColorManager::SetTargetSamplesPerPixel(std::uint8_t Value) { SetSamples(FTargetSamplesPerPixel, Value); }
void TColorManager::SetSourceColorScheme(TColorScheme Value) { SetScheme(FSourceColorScheme, Value); }
void TColorManager::SetTargetColorScheme(TColorScheme Value) { SetScheme(FTargetColorScheme, Value); }

// ---------------------------------------------------------------------------
// Selection

void TColorManager::PrepareConversion() {
  FRowConversion = nullptr;
  // Grey sources are written as palette levels, so grey counts as indexed on
  // the source side; a grey-with-alpha target does not.
  bool SourceIndexed = FSourceColorScheme == csIndexed || FSourceColorScheme == csG || FSourceColorScheme == csGA;
  bool TargetIndexed = FTargetColorScheme == csIndexed || FTargetColorScheme == csG;
  if (SourceIndexed != TargetIndexed) Error(gesIndexedNotSupported);  // stays Changed: every row raises again
  // Readers size their rows from the samples they declare, the converters
  // step by the samples of the schemes: a layout where the two disagree
  // (RGB of one sample, CMYK of three) would be read or written past its
  // rows.
  if (!Fits(FSourceColorScheme, FSourceSamplesPerPixel) || !Fits(FTargetColorScheme, FTargetSamplesPerPixel))
    Error(gesInvalidPixelDepth);

  if (HasAlpha(FSourceColorScheme))
    SourceOptions.Include(coAlpha);
  else
    SourceOptions.Exclude(coAlpha);
  if (HasAlpha(FTargetColorScheme))
    TargetOptions.Include(coAlpha);
  else
    TargetOptions.Exclude(coAlpha);

  // Built whatever the target, so that a selection always leaves tables
  // for the weights of the moment.
  if (FSourceColorScheme == csYCbCr || FSourceColorScheme == csPhotoYCC) CreateYCbCrLookup();
  FRowConversion = SelectConverter();
  FChanged = false;  // also without a converter: ConvertRow then refuses every row
}

TConversionMethod TColorManager::SelectConverter() const {
  bool Source16 = FSourceBitsPerSample == 16, Target16 = FTargetBitsPerSample == 16;
  auto Whole = [](int Bits) { return Bits == 8 || Bits == 16; };
  switch (FSourceColorScheme) {
    case csIndexed:
      if (Source16 && Target16) return &TColorManager::RowConvertIndexedBoth16;
      if (Source16) return &TColorManager::RowConvertIndexedSource16;
      if (Target16) return &TColorManager::RowConvertIndexedTarget16;
      return &TColorManager::RowConvertIndexed8;
    case csG:
      if (!Source16 && !Target16) return &TColorManager::RowConvertIndexed8;
      if (FSourceBitsPerSample >= 8 && FTargetBitsPerSample >= 8) return &TColorManager::RowConvertGray;
      return nullptr;
    case csGA:
      return Whole(FSourceBitsPerSample) && Whole(FTargetBitsPerSample) ? &TColorManager::RowConvertGray : nullptr;
    case csRGB:
    case csRGBA:
      if (IsRGB(FTargetColorScheme)) return &TColorManager::RowConvertRGB2RGB;
      if (IsBGR(FTargetColorScheme)) return &TColorManager::RowConvertRGB2BGR;
      return nullptr;
    case csBGR:
    case csBGRA:
      if (IsRGB(FTargetColorScheme)) return &TColorManager::RowConvertBGR2RGB;
      if (IsBGR(FTargetColorScheme)) return &TColorManager::RowConvertBGR2BGR;
      return nullptr;
    case csCMYK:
      if (IsRGB(FTargetColorScheme)) return &TColorManager::RowConvertCMYK2RGB;
      if (IsBGR(FTargetColorScheme)) return &TColorManager::RowConvertCMYK2BGR;
      return nullptr;
    case csCIELab:
      if (IsRGB(FTargetColorScheme)) return &TColorManager::RowConvertCIELAB2RGB;
      if (IsBGR(FTargetColorScheme)) return &TColorManager::RowConvertCIELAB2BGR;
      return nullptr;
    case csYCbCr:
      if (IsRGB(FTargetColorScheme)) return &TColorManager::RowConvertYCbCr2RGB;
      if (IsBGR(FTargetColorScheme)) return &TColorManager::RowConvertYCbCr2BGR;
      return nullptr;
    case csPhotoYCC:
      if (IsRGB(FTargetColorScheme)) return &TColorManager::RowConvertPhotoYCC2RGB;
      if (IsBGR(FTargetColorScheme)) return &TColorManager::RowConvertPhotoYCC2BGR;
      return nullptr;
    default:
      return nullptr;  // csUnknown, csCMY
  }
}

// ---------------------------------------------------------------------------
// Rows

std::uint32_t TColorManager::SourceSamplesRead() const {
  switch (FSourceColorScheme) {
    case csIndexed:
    case csG: return 1;
    case csGA: return 2;
    case csCMYK: return 4;
    case csCIELab:
    case csYCbCr:
    case csPhotoYCC: return 3;  // never with alpha
    default: return SourceOptions.Contains(coAlpha) || HasAlpha(FSourceColorScheme) ? 4 : 3;
  }
}

std::uint32_t TColorManager::TargetSamplesWritten() const {
  if (FTargetColorScheme == csIndexed || FTargetColorScheme == csG) return 1;
  return TargetOptions.Contains(coAlpha) || HasAlpha(FTargetColorScheme) ? 4 : 3;
}

// Pointers a planar row must bring: one per sample the converter reads.
std::size_t TColorManager::PlanesRead() const {
  return FSourceColorScheme == csIndexed || FSourceColorScheme == csG || FSourceColorScheme == csGA
             ? 1
             : SourceSamplesRead();
}

bool TColorManager::IsPlanar(std::span<const void* const> Source) const {
  return FSourceColorScheme == csCMYK ? Source.size() == 4 : Source.size() > 1;
}

std::size_t TColorManager::SourceRowBytes(std::uint32_t Count) const {
  return static_cast<std::size_t>((std::uint64_t(Count) * SourceSamplesRead() * FSourceBitsPerSample + 7) / 8);
}

std::size_t TColorManager::TargetRowBytes(std::uint32_t Count) const {
  return static_cast<std::size_t>((std::uint64_t(Count) * TargetSamplesWritten() * FTargetBitsPerSample + 7) / 8);
}

void TColorManager::ConvertRow(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                               std::uint8_t Mask) {
  if (FChanged) PrepareConversion();
  if (!FRowConversion) Error(gesConversionUnsupported);
  // A planar row without all its planes would make the converter read
  // pointers that are not there.
  if (Source.empty() || (IsPlanar(Source) && Source.size() < PlanesRead())) Error(gesConversionUnsupported);
  if (Count > 0) (this->*FRowConversion)(Source, Target, Count, Mask);  // empty rows may come with null buffers
}

TPixelFormat TColorManager::GetPixelFormat(int Index) const {
  int Samples = Index == 0 ? FSourceSamplesPerPixel : FTargetSamplesPerPixel;
  int Bits = Index == 0 ? FSourceBitsPerSample : FTargetBitsPerSample;
  switch (Samples) {
    case 1:
      if (Bits == 1) return pf1bit;
      if (Bits <= 4) return pf4bit;
      return Bits >= 8 ? pf8bit : pfCustom;
    case 3: return Bits <= 5 ? pf15bit : pf24bit;
    default: return Bits >= 8 ? pf32bit : pfCustom;
  }
}

// ---------------------------------------------------------------------------
// Gamma and YCbCr

void TColorManager::SetGamma(float MainGamma, float DisplayGamma) {
  FMainGamma = MainGamma > 0 ? MainGamma : 1.0f;
  FDisplayGamma = DisplayGamma > 0 ? DisplayGamma : 2.2f;
  const float Exponent = 1.0f / (FMainGamma * FDisplayGamma);
  // Below 8 source bits the table is sized by the target depth; it never
  // has more than its 256 entries (a packed source into a 16-bit target
  // gets the 8-bit table). Entries above N keep their previous values.
  const int N = FSourceBitsPerSample >= 8 ? 255 : Levels(FTargetBitsPerSample);
  const int M = Levels(FTargetBitsPerSample);
  for (int i = 0; i <= N; ++i) {
    double Level = std::nearbyint(std::pow(double(i) / N, double(Exponent)) * M);  // ties to even
    FGammaTable[i] = static_cast<std::uint8_t>(Level >= 0 && Level <= M ? Level : 0);
  }
}

void TColorManager::SetYCbCrParameters(std::span<const float> Values, std::uint8_t HSubSampling,
                                       std::uint8_t VSubSampling) {
  std::copy_n(Values.begin(), std::min(Values.size(), FYCbCrCoefficients.size()), FYCbCrCoefficients.begin());
  auto Valid = [](std::uint8_t S) { return S == 1 || S == 2 || S == 4; };
  if (!Valid(HSubSampling) || !Valid(VSubSampling)) Error(gesInvalidSubSampling);
  if (HSubSampling < VSubSampling) Error(gesVerticalSubSamplingError);
  FHSubSampling = HSubSampling;
  FVSubSampling = VSubSampling;
}
