/*
 * Gives the readers their byte-level groundwork. Header fields are read into a small local array
 * and decoded from there, while the routines that swap bytes or undo differencing work on a row
 * already in memory. TReadWindow serves packed data: Fill, decode from Data, ConsumeTo, and in the
 * end GiveBackUnread, which needs the stream to stand where the last Fill left it.
 */
#include "ZuridurAr/ReaderSupport.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "GraphicStrings.h"
#include "ZuridurAr/ZuridurAr.h"

namespace {

// The running sums stay in registers: through memory every byte would wait
// for the store of the one Step before it.
template <std::size_t Step>
void UndoDiff(void* Buffer, std::size_t Bytes) {
  // Count is 0 for a row of one pixel, which stays as it is.
  if (Bytes == 0) return;
  auto* P = static_cast<std::uint8_t*>(Buffer);
  std::uint8_t Sum[Step];
  for (std::size_t K = 0; K < Step; ++K) Sum[K] = P[K];
  // Bytes leaves out the first pixel, so the loop runs to Bytes + Step. With Step 1 and Bytes 2,
  // the row 10, 5, 250 becomes 10, 15, 9, as 265 wraps.
  for (std::size_t I = Step; I < Bytes + Step; I += Step)
    for (std::size_t K = 0; K < Step; ++K) P[I + K] = Sum[K] = static_cast<std::uint8_t>(Sum[K] + P[I + K]);
}

// Reads exactly Bytes bytes and decodes them with Get.
template <std::size_t Bytes, class Decode>
auto ReadField(TStream& Stream, Decode Get) {
  std::uint8_t Field[Bytes];
  Stream.ReadBuffer(Field, Bytes);
  return Get(Field);
}

}  // namespace

void ReverseBytes16(void* Buffer, std::size_t Count) {
  auto* P = static_cast<std::uint8_t*>(Buffer);
  for (std::size_t I = 0; I < Count; ++I, P += 2) std::swap(P[0], P[1]);
}

void ReverseBytes32(void* Buffer, std::size_t Count) {
  auto* P = static_cast<std::uint8_t*>(Buffer);
  for (std::size_t I = 0; I < Count; ++I, P += 4) std::reverse(P, P + 4);
}

void UndoHorizontalDiff1(void* Buffer, std::size_t Count) { UndoDiff<1>(Buffer, Count); }
void UndoHorizontalDiff3(void* Buffer, std::size_t Count) { UndoDiff<3>(Buffer, 3 * Count); }
void UndoHorizontalDiff4(void* Buffer, std::size_t Count) { UndoDiff<4>(Buffer, 4 * Count); }

void UndoHorizontalDiff16(void* Buffer, std::size_t Count, std::size_t Samples, bool BigEndian) {
  auto* P = static_cast<std::uint8_t*>(Buffer);
  const std::size_t Step = 2 * Samples;
  const std::size_t High = BigEndian ? 0 : 1;  // where each sample keeps its high byte
  for (std::size_t I = 0; I < 2 * Samples * Count; I += 2) {
    std::uint8_t* Sample = P + I + Step;
    const std::uint8_t* Left = P + I;
    // Left is already a finished sum, as the row is walked from left to right. In hex, FF00 plus
    // 0200 gives 10100, and storing the two low bytes leaves 0100.
    const unsigned Sum = (Sample[High] << 8 | Sample[1 - High]) + (Left[High] << 8 | Left[1 - High]);
    Sample[High] = static_cast<std::uint8_t>(Sum >> 8);
    Sample[1 - High] = static_cast<std::uint8_t>(Sum);
  }
}

std::uint8_t ReadUInt8(TStream& Stream) {
  return ReadField<1>(Stream, [](const std::uint8_t* B) { return B[0]; });
}
std::uint16_t ReadUInt16LE(TStream& Stream) { return ReadField<2>(Stream, GetUInt16LE); }
std::uint16_t ReadUInt16BE(TStream& Stream) { return ReadField<2>(Stream, GetUInt16BE); }
std::uint32_t ReadUInt32LE(TStream& Stream) { return ReadField<4>(Stream, GetUInt32LE); }
std::uint32_t ReadUInt32BE(TStream& Stream) { return ReadField<4>(Stream, GetUInt32BE); }
std::uint16_t ReadUInt16(TStream& Stream, TByteOrder Order) {
  return ReadField<2>(Stream, [Order](const std::uint8_t* B) { return GetUInt16(B, Order); });
}
std::uint32_t ReadUInt32(TStream& Stream, TByteOrder Order) {
  return ReadField<4>(Stream, [Order](const std::uint8_t* B) { return GetUInt32(B, Order); });
}

// A Capacity of 100 still gets 65536 bytes, so small packets do not mean many small reads.
TReadWindow::TReadWindow(TStream& Stream, std::size_t Capacity)
    : FStream(Stream), FBuffer(std::max<std::size_t>(Capacity, std::size_t(1) << 16)) {}

void TReadWindow::Fill(std::size_t Wanted) {
  if (Size() >= Wanted || FStreamEnded) return;
  std::memmove(FBuffer.data(), Data(), Size());
  FEnd -= FStart;
  FStart = 0;
  const std::int64_t Got = FStream.Read(FBuffer.data() + FEnd, static_cast<std::int64_t>(FBuffer.size() - FEnd));
  FEnd += static_cast<std::size_t>(std::max<std::int64_t>(Got, 0));
  // A buffer left unfilled counts as the end, and later calls return at once. If the last bytes
  // just fill it, the next read gives nothing and shows the end.
  FStreamEnded = FEnd < FBuffer.size();
}

// Size() stays as it was, so a second call would step back again.
void TReadWindow::GiveBackUnread() { FStream.Seek(-static_cast<std::int64_t>(Size()), soCurrent); }

bool PeekBytes(TStream& Stream, void* Buffer, std::size_t Count) {
  // Checked first, so that a short file gives false instead of the EReadError that ReadBuffer
  // would raise.
  if (Stream.Remaining() <= static_cast<std::int64_t>(Count)) return false;
  const std::int64_t Start = Stream.Position();
  Stream.ReadBuffer(Buffer, static_cast<std::int64_t>(Count));
  Stream.SetPosition(Start);
  return true;
}

std::size_t CheckedSize(std::initializer_list<std::uint64_t> Factors, const std::string& FormatName) {
  std::uint64_t Product = 1;
  for (std::uint64_t F : Factors) {
    // Dividing tests the product before it can wrap: with a 64-bit size_t, 4294967296 twice
    // raises, as the limit divided by it is 4294967295. A zero factor skips the division and makes
    // the product 0.
    if (F != 0 && Product > std::numeric_limits<std::size_t>::max() / F)
      RaiseImageErrorFmt(gesInvalidImage, {FormatName});
    Product *= F;
  }
  return static_cast<std::size_t>(Product);
}
