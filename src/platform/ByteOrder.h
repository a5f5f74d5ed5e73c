// Little-endian fields of the Windows file formats, read from and written to
// byte buffers one field at a time.
#pragma once

#include <cstdint>
#include <vector>

inline std::uint16_t GetLE16(const std::uint8_t* P) { return static_cast<std::uint16_t>(P[0] | (P[1] << 8)); }

inline std::uint32_t GetLE32(const std::uint8_t* P) {
  return P[0] | (P[1] << 8) | (P[2] << 16) | (std::uint32_t(P[3]) << 24);
}

inline void PutLE16(std::vector<std::uint8_t>& Out, std::uint16_t Value) {
  Out.push_back(static_cast<std::uint8_t>(Value));
  Out.push_back(static_cast<std::uint8_t>(Value >> 8));
}

inline void PutLE32(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  PutLE16(Out, static_cast<std::uint16_t>(Value));
  PutLE16(Out, static_cast<std::uint16_t>(Value >> 16));
}
