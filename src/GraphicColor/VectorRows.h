// Vector forms of the commonest 8-bit rows: YCbCr (or PhotoYCC) and CMYK into
// 3- or 4-byte RGB or BGR, whole rows without a mask. They give the same
// bytes as the table and integer paths, 16 pixels at a time; the callers
// finish the last few pixels and every other layout on those paths.
// Internal to GraphicColor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace VectorRows {

// The chroma tables as multipliers: Table[D + Centre] equals
// (D x 2^Shift x Factor + 2^14) >> 15 for every 8-bit sample, D the sample
// minus its centre. Factors in the order red from Cr, blue from Cb, green
// from Cr, green from Cb.
struct TChromaFactors {
  int Shift;
  std::array<std::int16_t, 4> Factors;
  int CentreCb, CentreCr;
};

// The factors that reproduce four tables of 256 entries exactly, if any do
// (rounding ties to even, as table entries may, defeats the form).
std::optional<TChromaFactors> FitChromaTables(std::span<const std::int32_t> CrToRed,
                                              std::span<const std::int32_t> CbToBlue,
                                              std::span<const std::int32_t> CrToGreen,
                                              std::span<const std::int32_t> CbToGreen, int CentreCb, int CentreCr);

// Whether this processor runs the vector rows.
bool Available();

// Where a row's samples are: one plane each, or interleaved from Planes[0].
struct TRows {
  std::array<const std::uint8_t*, 4> Planes;
  bool Planar;
  std::uint8_t* Target;
  bool TargetAlpha;  // 4-byte target pixels whose fourth byte is kept
  bool BGR;
};

// Convert the first Count rounded down to 16 pixels and return how many
// that is; call only when Available().
std::uint32_t YCbCrRow(const TChromaFactors& Factors, const TRows& Rows, std::uint32_t Count);
std::uint32_t CMYKRow(const TRows& Rows, std::uint32_t Count);

}  // namespace VectorRows
