/*
 * Clamps every packet's count to what both buffers still hold before moving bytes, so neither
 * cursor passes its end. Run and Copy consume a packet's input even where the output is full,
 * dropping the excess. Repeat and CopySome report the units written instead, and TCutPacket keeps
 * the difference for a later call. Resume has to come before the next packet, which would
 * overwrite that remainder.
 */
#include "GraphicCompression/PacketCursor.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

std::size_t NonNegative(std::int32_t Count) { return Count > 0 ? static_cast<std::size_t>(Count) : 0; }

// With the unit size known at compile time every store is one machine word
// (a 32-bit word for 32-bit pixels) rather than a library call.
template <std::size_t N>
void FillUnits(std::uint8_t* Target, const std::uint8_t* Unit, std::size_t Count) {
  // A local copy, since byte stores through Target could alias Unit and force a reload on each
  // pass.
  std::array<std::uint8_t, N> Value;
  std::memcpy(Value.data(), Unit, N);
  for (std::size_t I = 0; I < Count; ++I, Target += N) std::memcpy(Target, Value.data(), N);
}

void Fill(std::uint8_t* Target, const std::uint8_t* Unit, std::size_t UnitSize, std::size_t Count) {
  if (Count == 0) return;  // the output may be a null buffer of no bytes
  switch (UnitSize) {
    case 1: std::memset(Target, *Unit, Count); break;
    case 2: FillUnits<2>(Target, Unit, Count); break;
    case 3: FillUnits<3>(Target, Unit, Count); break;
    default: FillUnits<4>(Target, Unit, Count); break;
  }
}

}  // namespace

// InCount is in bytes but OutCount in units: 10 units of 3 bytes span 30 bytes.
TPacketCursor::TPacketCursor(const std::uint8_t* Input, std::int32_t InCount, std::uint8_t* Output,
                             std::int32_t OutCount, std::size_t UnitSize)
    : FIn(Input),
      FInEnd(Input + NonNegative(InCount)),
      FOut(Output),
      FOutEnd(Output + NonNegative(OutCount) * UnitSize),
      FUnitSize(UnitSize) {}

void TPacketCursor::Skip(std::size_t Count) { FIn += std::min(Count, InputLeft()); }

void TPacketCursor::Run(std::size_t Count) {
  if (InputLeft() < FUnitSize) {
    FIn = FInEnd;
    return;
  }
  std::size_t Written = std::min(Count, OutputLeft());
  Fill(FOut, FIn, FUnitSize, Written);
  // One unit goes even if nothing was written, leaving the cursor on the next header.
  FIn += FUnitSize;
  FOut += Written * FUnitSize;
}

std::size_t TPacketCursor::Repeat(const std::uint8_t* Unit, std::size_t Count) {
  const std::size_t Written = std::min(Count, OutputLeft());
  Fill(FOut, Unit, FUnitSize, Written);
  FOut += Written * FUnitSize;
  return Written;
}

std::size_t TPacketCursor::CopySome(std::size_t Count) {
  const std::size_t Units = std::min({Count, InputLeft() / FUnitSize, OutputLeft()});
  // memcpy must not get a null pointer, even for zero bytes.
  if (Units > 0) std::memcpy(FOut, FIn, Units * FUnitSize);
  FOut += Units * FUnitSize;
  FIn += Units * FUnitSize;
  return Units;
}

void TCutPacket::Resume(TPacketCursor& Cursor) {
  if (FLeft > 0) FLeft -= FIsRun ? Cursor.Repeat(FValue.data(), FLeft) : Cursor.CopySome(FLeft);
}

void TCutPacket::Run(TPacketCursor& Cursor, std::size_t Count) {
  if (Cursor.InputLeft() < Cursor.UnitSize()) {  // the value is missing: nothing to repeat
    Cursor.Skip(Cursor.InputLeft());
    return;
  }
  // Saved because the input moves past the value before a later Resume needs it.
  std::copy_n(Cursor.Input(), Cursor.UnitSize(), FValue.begin());
  Cursor.Skip(Cursor.UnitSize());
  FIsRun = true;
  // A run of 10 with room for 4 leaves 6.
  FLeft = Count - Cursor.Repeat(FValue.data(), Count);
}

void TCutPacket::Copy(TPacketCursor& Cursor, std::size_t Count) {
  FIsRun = false;
  FLeft = Count - Cursor.CopySome(Count);
  // A copy cut by the end of the input, not of the output, ends there.
  if (FLeft > 0 && !Cursor.OutputFull()) {
    Cursor.Skip(Cursor.InputLeft());
    FLeft = 0;
  }
}

void TPacketCursor::Copy(std::size_t Count) {
  std::size_t Available = InputLeft() / FUnitSize;
  std::size_t Written = std::min({Count, Available, OutputLeft()}) * FUnitSize;
  if (Written > 0) std::memcpy(FOut, FIn, Written);
  FOut += Written;
  // Consumption follows Count, not Written: 5 two-byte units with room for 3 write 6 bytes but
  // consume 10.
  if (Count > Available)
    FIn = FInEnd;
  else
    FIn += Count * FUnitSize;
}
