// The two bounded buffers of one run-length Decode call. Every packet goes
// through here, so no run-length decoder can read or write outside the counts
// it was given.
#pragma once

#include <cstddef>
#include <cstdint>

class TPacketCursor {
public:
  // Output is counted in units of UnitSize bytes (1 to 4: a byte, a 16-bit
  // sample or a pixel). A negative count gives an empty buffer.
  TPacketCursor(const std::uint8_t* Input, std::int32_t InCount, std::uint8_t* Output, std::int32_t OutCount,
                std::size_t UnitSize);

  const std::uint8_t* Input() const { return FIn; }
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

private:
  std::size_t OutputLeft() const { return static_cast<std::size_t>(FOutEnd - FOut) / FUnitSize; }

  const std::uint8_t* FIn;
  const std::uint8_t* FInEnd;
  std::uint8_t* FOut;
  std::uint8_t* FOutEnd;
  std::size_t FUnitSize;
};
