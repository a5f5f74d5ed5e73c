// Byte orders of whole rows, with SIMD where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies Count 3-byte pixels from Source to Target with the first and third
// byte of each swapped (red, green, blue to blue, green, red). Source and
// Target are the same (a swap in place) or do not overlap.
void CopySwapped3(const std::uint8_t* Source, std::uint8_t* Target, std::size_t Count);

// Interleaves Count samples of red, green and blue planes (and alpha when
// Alpha is not null) into pixels of blue, green, red (and alpha): 3 or 4
// bytes each.
void InterleaveToBGR(const std::uint8_t* Red, const std::uint8_t* Green, const std::uint8_t* Blue,
                     const std::uint8_t* Alpha, std::uint8_t* Target, std::size_t Count);
