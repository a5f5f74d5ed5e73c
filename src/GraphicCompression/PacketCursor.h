// The two bounded buffers of one run-length Decode call. Every packet goes
// through here, so no run-length decoder can read or write outside the counts
// it was given.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

class TPacketCursor {
public:
  // Output is counted in units of UnitSize bytes (1 to 4: a byte, a 16-bit
  // sample or a pixel). A negative count gives an empty buffer.
  TPacketCursor(const std::uint8_t* Input, std::int32_t InCount, std::uint8_t* Output, std::int32_t OutCount,
                std::size_t UnitSize);

  const std::uint8_t* Input() const { return FIn; }
  const std::uint8_t* Output() const { return FOut; }
  std::size_t InputLeft() const { return static_cast<std::size_t>(FInEnd - FIn); }
  bool OutputFull() const { return FOut == FOutEnd; }

  // Header bytes; the caller has checked InputLeft().
  std::uint8_t PeekByte() const { return *FIn; }
  std::uint8_t ReadByte() { return *FIn++; }
  // Passes over Count bytes, or the rest of the input when fewer remain.
  void Skip(std::size_t Count);

  // Consumes one unit and writes it Count times, as many times as the output
  // holds. Without a whole unit left, consumes the rest of the input instead.
  void Run(std::size_t Count);
  // Consumes Count units (or the rest of the input when it holds fewer) and
  // writes as many of the whole units consumed as the output holds.
  void Copy(std::size_t Count);

  // For packets that carry on into the next call (TCutPacket): Repeat writes
  // Unit, which is not read from the input, Count times as far as the
  // output holds; CopySome copies at most Count units and consumes only the
  // units it writes. Both give the units written.
  std::size_t Repeat(const std::uint8_t* Unit, std::size_t Count);
  std::size_t CopySome(std::size_t Count);
  std::size_t UnitSize() const { return FUnitSize; }

private:
  std::size_t OutputLeft() const { return static_cast<std::size_t>(FOutEnd - FOut) / FUnitSize; }

  const std::uint8_t* FIn;
  const std::uint8_t* FInEnd;
  std::uint8_t* FOut;
  std::uint8_t* FOutEnd;
  std::size_t FUnitSize;
};

// A packet that the end of the output cut short, for decoders whose packets
// may run on from one row into the next: the next Decode call finishes it
// before reading a new packet. A run goes on with its value; a copy leaves
// the input cursor on its first unwritten unit and goes on from there.
class TCutPacket {
public:
  // Writes what is left of a cut packet, as far as the output holds.
  void Resume(TPacketCursor& Cursor);
  // A run packet: consumes its unit and writes it Count times.
  void Run(TPacketCursor& Cursor, std::size_t Count);
  // A copy packet of Count units.
  void Copy(TPacketCursor& Cursor, std::size_t Count);
  // Forgets the cut packet (a new picture, or the end of the last row).
  void Clear() { FLeft = 0; }
  // Bytes of input a cut copy packet still holds unread.
  std::size_t InputLeft(std::size_t UnitSize) const { return FIsRun ? 0 : FLeft * UnitSize; }

private:
  std::size_t FLeft = 0;  // units not yet written
  bool FIsRun = false;
  std::array<std::uint8_t, 4> FValue{};
};
