// Helpers the readers share: byte order, header fields read one by one,
// undoing horizontal differencing, and size arithmetic that cannot overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/ByteOrder.h"
#include "platform/Classes.h"

// In place: exchange the bytes of each of Count 16-bit words, or reverse
// the four bytes of each of Count 32-bit words.
void ReverseBytes16(void* Buffer, std::size_t Count);
void ReverseBytes32(void* Buffer, std::size_t Count);
// Value with its four bytes in reverse order.
constexpr std::uint32_t ReverseValue32(std::uint32_t Value) {
  return (Value >> 24) | ((Value >> 8) & 0xFF00) | ((Value << 8) & 0xFF0000) | (Value << 24);
}

// Undo horizontal differencing in place over a row of Count + 1 pixels of
// one, three or four 8-bit samples: every sample after the first pixel adds
// the same sample of the pixel before it (modulo 256).
void UndoHorizontalDiff1(void* Buffer, std::size_t Count);
void UndoHorizontalDiff3(void* Buffer, std::size_t Count);
void UndoHorizontalDiff4(void* Buffer, std::size_t Count);

// Header fields, read exactly (a short stream raises EReadError) and turned
// into machine order.
std::uint8_t ReadUInt8(TStream& Stream);
std::uint16_t ReadUInt16LE(TStream& Stream);
std::uint16_t ReadUInt16BE(TStream& Stream);
std::uint32_t ReadUInt32LE(TStream& Stream);
std::uint32_t ReadUInt32BE(TStream& Stream);
std::uint16_t ReadUInt16(TStream& Stream, TByteOrder Order);
std::uint32_t ReadUInt32(TStream& Stream, TByteOrder Order);

// For probes: copies the Count bytes at the stream's position into Buffer
// and puts the position back. False, with nothing read, unless more than
// Count bytes remain (a file of the format holds more than its header).
bool PeekBytes(TStream& Stream, void* Buffer, std::size_t Count);

// The same from bytes already in memory: GetUInt16LE and its kin in
// platform/ByteOrder.h.

// The product of Factors (width x height x bytes per pixel, and the like),
// for buffer sizes, offsets and comparisons with what a stream holds. A
// product that does not fit in std::size_t raises EInvalidGraphic with
// gesInvalidImage for FormatName.
std::size_t CheckedSize(std::initializer_list<std::uint64_t> Factors, const std::string& FormatName);
