// Helpers the readers share: byte order, header fields read one by one,
// undoing horizontal differencing, and size arithmetic that cannot overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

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
// The same over a row of Count + 1 pixels of Samples 16-bit samples each,
// stored big-endian or little-endian, added modulo 65536.
void UndoHorizontalDiff16(void* Buffer, std::size_t Count, std::size_t Samples, bool BigEndian);

// Header fields, read exactly (a short stream raises EReadError) and turned
// into machine order.
std::uint8_t ReadUInt8(TStream& Stream);
std::uint16_t ReadUInt16LE(TStream& Stream);
std::uint16_t ReadUInt16BE(TStream& Stream);
std::uint32_t ReadUInt32LE(TStream& Stream);
std::uint32_t ReadUInt32BE(TStream& Stream);
std::uint16_t ReadUInt16(TStream& Stream, TByteOrder Order);
std::uint32_t ReadUInt32(TStream& Stream, TByteOrder Order);

// A window over the stream's next bytes, for decoders whose packets have no
// length known in advance: rows are decoded from the window, which is
// topped up from the stream as they consume it, so that a picture never
// needs its whole data in memory.
class TReadWindow {
public:
  // Capacity is the most a caller may ask to see at once.
  TReadWindow(TStream& Stream, std::size_t Capacity);
  // Makes at least Wanted bytes visible, or all that the stream still holds.
  void Fill(std::size_t Wanted);
  const std::uint8_t* Data() const { return FBuffer.data() + FStart; }
  std::size_t Size() const { return FEnd - FStart; }
  // Takes the bytes up to At (inside the visible bytes) as read.
  void ConsumeTo(const std::uint8_t* At) { FStart = static_cast<std::size_t>(At - FBuffer.data()); }
  void Consume(std::size_t Bytes) { FStart += Bytes; }
  // Puts the stream back just after the bytes taken as read.
  void GiveBackUnread();

private:
  TStream& FStream;
  std::vector<std::uint8_t> FBuffer;
  std::size_t FStart = 0, FEnd = 0;
  bool FStreamEnded = false;
};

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
