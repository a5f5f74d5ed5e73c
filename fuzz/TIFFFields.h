// The entries of a TIFF file's first directory and the values a mutation
// sets their fields to: the TIFF fuzz target's mutator and the replay test
// of every such mutation share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TIFFFields {

enum class TField { Type, Count, Value };
inline constexpr TField Fields[] = {TField::Type, TField::Count, TField::Value};

// Bytes of one value each, and the largest value (a type takes the low 16
// bits of each).
inline constexpr std::uint32_t Values[] = {0, 0x7F, 0x80, 0xFF, 0x7F7F7F7F, 0x80808080, 0xFFFFFFFF};

inline std::uint32_t Get(const std::uint8_t* P, std::size_t Bytes, bool Big) {
  std::uint32_t V = 0;
  for (std::size_t I = 0; I < Bytes; ++I) V |= std::uint32_t(P[I]) << 8 * (Big ? Bytes - 1 - I : I);
  return V;
}

inline void Put(std::uint8_t* P, std::size_t Bytes, std::uint32_t V, bool Big) {
  for (std::size_t I = 0; I < Bytes; ++I) P[I] = static_cast<std::uint8_t>(V >> 8 * (Big ? Bytes - 1 - I : I));
}

// Where each entry of the first directory starts, those inside the file;
// none when Data is no TIFF file.
inline std::vector<std::size_t> Entries(const std::uint8_t* Data, std::size_t Size) {
  std::vector<std::size_t> Found;
  if (Size < 8 || Data[0] != Data[1] || (Data[0] != 'I' && Data[0] != 'M')) return Found;
  const bool Big = Data[0] == 'M';
  const std::uint64_t Directory = Get(Data + 4, 4, Big);
  if (Directory + 2 > Size) return Found;
  const std::uint32_t Count = Get(Data + Directory, 2, Big);
  for (std::uint64_t I = 0, At = Directory + 2; I < Count && At + 12 <= Size; ++I, At += 12)
    Found.push_back(static_cast<std::size_t>(At));
  return Found;
}

// Sets Field of the entry at Entry to Value.
inline void Set(std::uint8_t* Data, std::size_t Entry, TField Field, std::uint32_t Value) {
  const bool Big = Data[0] == 'M';
  switch (Field) {
    case TField::Type: Put(Data + Entry + 2, 2, Value & 0xFFFF, Big); break;
    case TField::Count: Put(Data + Entry + 4, 4, Value, Big); break;
    case TField::Value: Put(Data + Entry + 8, 4, Value, Big); break;
  }
}

}  // namespace TIFFFields
