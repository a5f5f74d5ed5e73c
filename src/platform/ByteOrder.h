// Multi-byte fields of file formats, read from and written to byte buffers
// one field at a time in the file's byte order, fixed by the format or
// chosen at run time (the caller has checked the length).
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

// The byte order of a file whose header says which it uses (TIFF's II and MM).
enum class TByteOrder { LittleEndian, BigEndian };

constexpr std::uint16_t GetUInt16(const std::uint8_t* P, TByteOrder Order) {
  return Order == TByteOrder::BigEndian ? GetUInt16BE(P) : GetUInt16LE(P);
}
constexpr std::uint32_t GetUInt32(const std::uint8_t* P, TByteOrder Order) {
  return Order == TByteOrder::BigEndian ? GetUInt32BE(P) : GetUInt32LE(P);
}

inline void PutUInt16LE(std::vector<std::uint8_t>& Out, std::uint16_t Value) {
  Out.push_back(static_cast<std::uint8_t>(Value));
  Out.push_back(static_cast<std::uint8_t>(Value >> 8));
}

inline void PutUInt32LE(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  PutUInt16LE(Out, static_cast<std::uint16_t>(Value));
  PutUInt16LE(Out, static_cast<std::uint16_t>(Value >> 16));
}

inline void PutUInt16BE(std::vector<std::uint8_t>& Out, std::uint16_t Value) {
  Out.push_back(static_cast<std::uint8_t>(Value >> 8));
  Out.push_back(static_cast<std::uint8_t>(Value));
}

inline void PutUInt32BE(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  PutUInt16BE(Out, static_cast<std::uint16_t>(Value >> 16));
  PutUInt16BE(Out, static_cast<std::uint16_t>(Value));
}
