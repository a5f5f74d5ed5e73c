// Colour management: TColorManager turns rows of samples as a file stores
// them (the source layout) into bitmap rows (the target layout), and builds
// the palettes of indexed and grey bitmaps.
//
// A reader configures it once per image, then hands it every row:
//
//   TColorManager& CM = FColorEngine;
//   CM.SetSourceColorScheme(csRGB);  CM.SetSourceSamplesPerPixel(3);  CM.SetSourceBitsPerSample(16);
//   CM.SetTargetColorScheme(csBGR);  CM.SetTargetSamplesPerPixel(3);  CM.SetTargetBitsPerSample(8);
//   CM.SourceOptions.Include(coNeedByteSwap);           // big-endian 16-bit samples
//   SetPixelFormat(CM.GetPixelFormat(1));               // pf24bit
//   std::vector<std::uint8_t> Row(CM.SourceRowBytes(Width));
//   for each row: read Row, then CM.ConvertRow({Row.data()}, ScanLine(Y), Width);
//
// Size every buffer with SourceRowBytes/TargetRowBytes (or from the same
// numbers): a converter reads and writes exactly what those give for Count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "GraphicColor/VectorRows.h"
#include "platform/Graphics.h"
#include "platform/Palettes.h"
#include "platform/Sets.h"
#include "platform/SysUtils.h"

enum TColorScheme {
  csUnknown,
  csIndexed,  // palette indices
  csG,        // grey
  csGA,       // grey and alpha
  csRGB,
  csRGBA,
  csBGR,      // blue, green, red order
  csBGRA,
  csCMY,
  csCMYK,
  csCIELab,
  csYCbCr,
  csPhotoYCC
};

enum TConvertOption {
  coAlpha,            // the scheme carries alpha; PrepareConversion keeps it in step with the schemes
  coApplyGamma,       // target: colour samples and palette entries go through the gamma table
  coNeedByteSwap,     // source: 16-bit samples are stored most significant byte first
  coLabByteRange,     // source: CIE L* is stored as 0..255
  coLabChromaOffset   // source: CIE a* and b* are stored unsigned with an offset of 128
};
using TConvertOptions = TSet<TConvertOption>;

// Layouts of a colour table in a file: one data pointer for the interlaced
// forms, three (red, green, blue planes) for the planar ones. A quad entry
// has a fourth component that is skipped.
enum TRawPaletteFormat {
  pfInterlaced8Triple,
  pfInterlaced8Quad,
  pfPlane8Triple,
  pfPlane8Quad,
  pfInterlaced16Triple,
  pfInterlaced16Quad,
  pfPlane16Triple,
  pfPlane16Quad
};

// The samples per pixel a layout of Scheme declares: grey with alpha counts
// its grey sample (the setters take no 2; the alpha sample that follows is
// the scheme's); 0 for the schemes no converter takes.
std::uint8_t SamplesPerPixelOf(TColorScheme Scheme);

class EColorConversionError : public Exception {
public:
  using Exception::Exception;
};

// 0 for negative values, 255 for values above 255, the value otherwise.
constexpr std::uint8_t ClampByte(std::int32_t Value) {
  return static_cast<std::uint8_t>(Value < 0 ? 0 : Value > 255 ? 255 : Value);
}

// (Number x Numerator) div Denominator with a 32-bit product, truncated;
// callers pass operands whose quotient fits 16 bits.
constexpr std::uint16_t MulDiv16(std::uint16_t Number, std::uint16_t Numerator, std::uint16_t Denominator) {
  return static_cast<std::uint16_t>(std::uint32_t(Number) * Numerator / Denominator);
}

class TColorManager;

// A row converter: Source holds one pointer (interleaved samples) or one per
// sample of the scheme (planes; grey and indexed rows are always read
// interleaved from the first pointer); Count target pixels are walked and those
// whose bit is set in Mask (128 for pixel 0, 64 for pixel 1, ... repeating
// every eight) take the next source pixel; the others are left as they were.
using TConversionMethod = void (TColorManager::*)(std::span<const void* const> Source, void* Target,
                                                  std::uint32_t Count, std::uint8_t Mask);

class TColorManager {
public:
  // 8-bit RGB to 8-bit BGR, three samples each side, gamma table for 1.0 and 2.2.
  TColorManager();

  // --- Layout. Setters refuse bad values before storing anything and mark
  // the converter for selection again only when the value changes.

  std::uint8_t SourceBitsPerSample() const { return FSourceBitsPerSample; }
  std::uint8_t TargetBitsPerSample() const { return FTargetBitsPerSample; }
  std::uint8_t SourceSamplesPerPixel() const { return FSourceSamplesPerPixel; }
  std::uint8_t TargetSamplesPerPixel() const { return FTargetSamplesPerPixel; }
  TColorScheme SourceColorScheme() const { return FSourceColorScheme; }
  TColorScheme TargetColorScheme() const { return FTargetColorScheme; }
  // 1 to 16, else gesInvalidSampleDepth.
  void SetSourceBitsPerSample(std::uint8_t Value);
  void SetTargetBitsPerSample(std::uint8_t Value);
  // 1, 3 or 4, else gesInvalidPixelDepth.
  void SetSourceSamplesPerPixel(std::uint8_t Value);
  void SetTargetSamplesPerPixel(std::uint8_t Value);
  void SetSourceColorScheme(TColorScheme Value);
  void SetTargetColorScheme(TColorScheme Value);

  // Plain fields: readers assign or extend them (this does not ask for a new
  // selection). coAlpha is maintained by PrepareConversion.
  TConvertOptions SourceOptions;
  TConvertOptions TargetOptions;

  // The layout changed since the last selection.
  bool Changed() const { return FChanged; }

  // --- Conversion

  // Converts one row (see TConversionMethod), selecting the converter first
  // when the layout changed. No converter for the layout:
  // gesConversionUnsupported; one side indexed or grey and the other not:
  // gesIndexedNotSupported; samples per pixel that are not those of the
  // scheme on either side (RGB of one sample, CMYK of three, BGRA of three):
  // gesInvalidPixelDepth.
  void ConvertRow(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask = 0xFF);
  void ConvertRow(std::initializer_list<const void*> Source, void* Target, std::uint32_t Count,
                  std::uint8_t Mask = 0xFF) {
    ConvertRow(std::span<const void* const>(Source.begin(), Source.size()), Target, Count, Mask);
  }
  // Chooses RowConversion for the layout, or refuses it as ConvertRow
  // does; ConvertRow calls it when needed, readers may call it to refuse a
  // layout before allocating anything.
  void PrepareConversion();
  TConversionMethod RowConversion() const { return FRowConversion; }

  // Bytes the converters read from an interleaved source row (from one plane
  // of a planar row: Count x the sample's bytes) and write into a target row
  // of Count pixels.
  std::size_t SourceRowBytes(std::uint32_t Count) const;
  std::size_t TargetRowBytes(std::uint32_t Count) const;

  // The bitmap format for the source layout (Index 0) or the target layout
  // (any other Index); pfCustom where no bitmap format fits.
  TPixelFormat GetPixelFormat(int Index) const;

  // --- Gamma and YCbCr parameters

  // Stores the gammas (values not above 0 give 1.0 and 2.2) and rebuilds the
  // gamma table for the current depths: call it after setting them. The table
  // applies only with coApplyGamma in TargetOptions.
  void SetGamma(float MainGamma, float DisplayGamma);
  float MainGamma() const { return FMainGamma; }
  float DisplayGamma() const { return FDisplayGamma; }
  const std::array<std::uint8_t, 256>& GammaTable() const { return FGammaTable; }

  // Luma weights (up to three, missing ones keep their values; stored even
  // when an error follows) and chroma subsampling: 1, 2 or 4 each, else
  // gesInvalidSubSampling; vertical above horizontal:
  // gesVerticalSubSamplingError.
  void SetYCbCrParameters(std::span<const float> Values, std::uint8_t HSubSampling, std::uint8_t VSubSampling);
  const std::array<float, 3>& YCbCrCoefficients() const { return FYCbCrCoefficients; }
  std::uint8_t HSubSampling() const { return FHSubSampling; }
  std::uint8_t VSubSampling() const { return FVSubSampling; }

  // Builds the four chroma tables (256 entries, indexed by an 8-bit chroma
  // sample: Cb, or C1 of PhotoYCC, for the blue and green ones, Cr or C2 for
  // the red and green ones) from the luma weights as they are now, around
  // 128 for YCbCr and 156 / 137 for PhotoYCC. PrepareConversion calls it for
  // those sources, so weights set later wait for the next change of layout.
  void CreateYCbCrLookup();
  const std::vector<std::int32_t>& CrToRedTable() const { return FCrToRedTable; }
  const std::vector<std::int32_t>& CbToBlueTable() const { return FCbToBlueTable; }
  const std::vector<std::int32_t>& CrToGreenTable() const { return FCrToGreenTable; }
  const std::vector<std::int32_t>& CbToGreenTable() const { return FCbToGreenTable; }
  // Whether 8-bit rows can reproduce these tables in vector code, on
  // processors that have it (rounding ties in the tables prevent it).
  bool ChromaTablesVectorised() const { return FChromaFactors.has_value(); }

  // --- Palettes

  // A grey ramp of 2^(target bits x samples, at most 8) entries, black to
  // white (white to black with MinimumIsWhite).
  HPALETTE CreateGrayscalePalette(bool MinimumIsWhite) const;
  // A palette from ColorCount entries (at most 256 are kept) of a file's
  // colour table, spread or condensed to the target depth so that it matches
  // the indices RowConvertIndexed8 writes. OrderFlag: blue first for 8-bit
  // interlaced entries, red first for 16-bit interlaced ones.
  HPALETTE CreateColorPalette(std::span<const void* const> Data, TRawPaletteFormat DataFormat,
                              std::uint32_t ColorCount, bool OrderFlag) const;

  [[noreturn]] void Error(const std::string& Message) const;

  // --- Component converters: one sample each; a row converter picks one per
  // row. "Scale" is the 16-to-8-bit reduction value x 255 div 65535, "Swap"
  // exchanges the bytes of a 16-bit sample.

  std::uint8_t ComponentNoConvert8(std::uint8_t Value) const { return Value; }
  std::uint16_t ComponentNoConvert16(std::uint16_t Value) const { return Value; }
  std::uint8_t ComponentGammaConvert(std::uint8_t Value) const { return FGammaTable[Value]; }
  std::uint8_t ComponentScaleConvert(std::uint16_t Value) const {
    return static_cast<std::uint8_t>(MulDiv16(Value, 255, 65535));
  }
  std::uint8_t ComponentScaleGammaConvert(std::uint16_t Value) const {
    return FGammaTable[ComponentScaleConvert(Value)];
  }
  std::uint8_t ComponentSwapScaleGammaConvert(std::uint16_t Value) const {
    return FGammaTable[ComponentScaleConvert(ComponentSwapConvert(Value))];
  }
  std::uint8_t ComponentSwapScaleConvert(std::uint16_t Value) const {
    return ComponentScaleConvert(ComponentSwapConvert(Value));
  }
  std::uint16_t ComponentSwapConvert(std::uint16_t Value) const {
    return static_cast<std::uint16_t>((Value << 8) | (Value >> 8));
  }

  // --- Row converters (TConversionMethod), chosen by PrepareConversion.

  // Three colour samples and an optional alpha (the fourth sample or plane)
  // at 8 or 16 bits; other depths write nothing. BGR2RGB and RGB2BGR exchange
  // the first and third samples.
  void RowConvertBGR2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  void RowConvertBGR2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  void RowConvertRGB2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  void RowConvertRGB2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  // Grey (optionally with alpha, which is skipped) at 8 or 16 bits into one
  // 8- or 16-bit sample; no gamma.
  void RowConvertGray(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  // Packed indices or grey levels of 1 to 8 bits, rescaled to the target
  // depth (value x TMax div SMax).
  void RowConvertIndexed8(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  // 16-bit indices on one or both sides.
  void RowConvertIndexedBoth16(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                               std::uint8_t Mask);
  void RowConvertIndexedSource16(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                 std::uint8_t Mask);
  void RowConvertIndexedTarget16(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                 std::uint8_t Mask);

  // The schemes that need colour arithmetic, into RGB or BGR at 8 or 16 bits
  // (other depths write nothing; a fourth target sample is left as it was).
  // 16-bit source samples are byte-swapped first with coNeedByteSwap.
  //
  // CMYK: planar with exactly four pointers, else interleaved from the first;
  // each colour is (1 - ink)(1 - K) in integers.
  void RowConvertCMYK2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  void RowConvertCMYK2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  // CIE L*a*b* relative to white 1, in floating point. coLabByteRange: L* is
  // stored as 0..255 (0..65535 at 16 bits); coLabChromaOffset: a* and b* are
  // unsigned around 128 (32768 at 16 bits), else signed; 16-bit chroma is in
  // 1/256 units.
  void RowConvertCIELAB2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  void RowConvertCIELAB2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  // YCbCr and PhotoYCC through the chroma tables (16-bit samples reduced to
  // 8 bits first). 16 bits into 16 bits is computed in floating point:
  // YCbCr from the luma weights around 32768, PhotoYCC with its own constants.
  void RowConvertYCbCr2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  void RowConvertYCbCr2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  void RowConvertPhotoYCC2RGB(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                              std::uint8_t Mask);
  void RowConvertPhotoYCC2BGR(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                              std::uint8_t Mask);

private:
  TConversionMethod SelectConverter() const;
  // Samples per pixel the converters step over on either side.
  std::uint32_t SourceSamplesRead() const;
  std::uint32_t TargetSamplesWritten() const;
  std::size_t PlanesRead() const;
  template <bool Exchange>
  void ConvertColorRow(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  template <bool BGR>
  void ConvertCMYKRow(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  template <bool BGR>
  void ConvertLabRow(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  template <bool BGR, bool PhotoYCC>
  void ConvertYCCRow(std::span<const void* const> Source, void* Target, std::uint32_t Count, std::uint8_t Mask);
  // A CMYK row is planar only with all four planes; the others with more than one pointer.
  bool IsPlanar(std::span<const void* const> Source) const;
  void SetDepth(std::uint8_t& Field, std::uint8_t Value);
  void SetSamples(std::uint8_t& Field, std::uint8_t Value);
  void SetScheme(TColorScheme& Field, TColorScheme Value);

  bool FChanged = true;
  std::uint8_t FSourceBitsPerSample = 8;
  std::uint8_t FTargetBitsPerSample = 8;
  std::uint8_t FSourceSamplesPerPixel = 3;
  std::uint8_t FTargetSamplesPerPixel = 3;
  float FMainGamma = 1.0f;
  float FDisplayGamma = 2.2f;
  std::array<std::uint8_t, 256> FGammaTable{};
  std::array<float, 3> FYCbCrCoefficients{0.299f, 0.587f, 0.114f};
  // Chroma tables and, for 16-bit YCbCr into 16 bits, the factors they come
  // from (red from Cr, green from Cr, blue from Cb, green from Cb), built
  // together by CreateYCbCrLookup.
  std::vector<std::int32_t> FCrToRedTable, FCbToBlueTable, FCrToGreenTable, FCbToGreenTable;
  std::array<float, 4> FYCbCrFactors{};
  bool FTablesInRangeLimit = false;  // every entry within 256 either way
  std::optional<VectorRows::TChromaFactors> FChromaFactors;  // the tables as vector multipliers
  std::uint8_t FHSubSampling = 1;
  std::uint8_t FVSubSampling = 1;
  TColorScheme FSourceColorScheme = csRGB;
  TColorScheme FTargetColorScheme = csBGR;
  TConversionMethod FRowConversion = nullptr;
};
