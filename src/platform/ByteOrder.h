// Multi-byte fields of file formats, read from and written to byte buffers
// one field at a time in the file's byte order (the caller has checked the
// length).
#pragma once

#include <cstdint>
#include <vector>

constexpr std::uint16_t GetUInt16LE(const std::uint8_t* P) { return static_cast<std::uint16_t>(P[0] | (P[1] << 8)); }
constexpr std::uint16_t GetUInt16BE(const std::uint8_t* P) { return static_cast<std::uint16_t>((P[0] << 8) | P[1]); }
constexpr std::uint32_t GetUInt32LE(const std::uint8_t* P) {
  return GetUInt16LE(P) | (std::uint32_t(GetUInt16LE(P + 2)) << 16);
}
constexpr std::uint32_t GetUInt32BE(const std::uint8_t* P) {
  return (std::uint32_t(GetUInt16BE(P)) << 16) | GetUInt16BE(P + 2);
}

inline void PutUInt16LE(std::vector<std::uint8_t>& Out, std::uint16_t Value) {
  Out.push_back(static_cast<std::uint8_t>(Value));
  Out.push_back(static_cast<std::uint8_t>(Value >> 8));
}

inline void PutUInt32LE(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  PutUInt16LE(Out, static_cast<std::uint16_t>(Value));
  PutUInt16LE(Out, static_cast<std::uint16_t>(Value >> 16));
}
