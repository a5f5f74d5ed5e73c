// Pieces every row converter shares: sample loads and stores, the Mask walk
// and the compile-time choice of per-row flags. Internal to GraphicColor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "GraphicColor/GraphicColor.h"

namespace RowWalk {

// Samples are whole bytes or 16-bit words in machine order; rows may start
// at any address, so words are loaded and stored byte-wise.
template <int Bytes>
inline auto Load(const std::uint8_t* P) {
  if constexpr (Bytes == 1) {
    return *P;
  } else {
    std::uint16_t V;
    std::memcpy(&V, P, 2);
    return V;
  }
}

template <int Bytes>
inline void Store(std::uint8_t* P, std::uint16_t V) {
  if constexpr (Bytes == 1)
    *P = static_cast<std::uint8_t>(V);
  else
    std::memcpy(P, &V, 2);
}

// Target pixel I is written when its bit of Mask is set: 128 for pixel 0,
// 64 for pixel 1, ..., 1 for pixel 7, then 128 again.
inline bool Selected(std::uint8_t Mask, std::uint32_t I) { return ((Mask << (I & 7)) & 0x80) != 0; }

// Calls Pixel(I, Taken) for every target pixel I selected by Mask, Taken
// counting the selected pixels before it; a whole row skips the mask test.
template <class Fn>
inline void ForSelected(std::uint32_t Count, std::uint8_t Mask, Fn Pixel) {
  if (Mask == 0xFF) {
    for (std::uint32_t I = 0; I < Count; ++I) Pixel(I, I);
    return;
  }
  std::uint32_t Taken = 0;
  for (std::uint32_t I = 0; I < Count; ++I)
    if (Selected(Mask, I)) Pixel(I, Taken++);
}

// Calls F with std::true_type or std::false_type, so that a flag read once
// per row becomes a compile-time choice inside the pixel loop.
template <class F>
inline void WithFlag(bool Flag, F&& Body) {
  if (Flag)
    Body(std::true_type{});
  else
    Body(std::false_type{});
}

constexpr std::uint16_t Widen(std::uint8_t Value) { return MulDiv16(Value, 65535, 255); }  // x 257

inline const std::uint8_t* Bytes(const void* P) { return static_cast<const std::uint8_t*>(P); }

}  // namespace RowWalk
