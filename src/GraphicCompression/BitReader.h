// Reads bits, most significant first, from a byte buffer that it never
// reads outside: past the end it supplies 0 bits and says so through
// Exhausted. Shared by the fax and LZW decoders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Each byte with its bit order reversed.
inline constexpr std::array<std::uint8_t, 256> ReversedBits = [] {
  std::array<std::uint8_t, 256> T{};
  for (unsigned I = 0; I < 256; ++I) {
    unsigned R = 0;
    for (unsigned Bit = 0; Bit < 8; ++Bit)
      if (I & (1u << Bit)) R |= 0x80u >> Bit;
    T[I] = static_cast<std::uint8_t>(R);
  }
  return T;
}();

class TBitReader {
public:
  // With Reversed every byte is read with its bit order reversed (TIFF's
  // FillOrder 2), without touching the buffer.
  TBitReader(const std::uint8_t* Data, std::size_t Count, bool Reversed = false)
      : FNext(Data), FEnd(Data + Count), FStart(Data), FReversed(Reversed) {
    Refill();
  }

  // The next Count bits (1 to 25) as a number, without consuming them.
  std::uint32_t Peek(unsigned Count) const { return static_cast<std::uint32_t>(FBits >> (64 - Count)); }
  void Skip(unsigned Count) {
    FBits <<= Count;
    FHeld -= Count;
    if (FHeld < 32) Refill();
  }
  std::uint32_t Read(unsigned Count) {
    std::uint32_t Value = Peek(Count);
    Skip(Count);
    return Value;
  }

  // Bits consumed from the start of the buffer.
  std::uint64_t Position() const { return (std::uint64_t(FNext - FStart) + FPadding) * 8 - FHeld; }
  // True once every bit of the buffer has been consumed.
  bool Exhausted() const { return Position() >= std::uint64_t(FEnd - FStart) * 8; }
  // Drops the bits up to the next multiple of Bits (8 or 16) from the start.
  void Align(unsigned Bits) {
    unsigned Extra = static_cast<unsigned>(Position() % Bits);
    if (Extra) Skip(Bits - Extra);
  }

private:

  // Fills the holder to at least 57 bits, with 0 bytes past the end.
  void Refill() {
    if (!FReversed && FEnd - FNext >= 8) {
      // Eight bytes at once; the bits below the whole bytes taken are the
      // right ones too, so the bytes ORed in later find them already there.
      std::uint64_t Word;
      std::memcpy(&Word, FNext, 8);
      FBits |= __builtin_bswap64(Word) >> FHeld;
      unsigned Take = (64 - FHeld) >> 3;
      FNext += Take;
      FHeld += 8 * Take;
      return;
    }
    while (FHeld <= 56) {
      std::uint8_t B = 0;
      if (FNext < FEnd)
        B = FReversed ? ReversedBits[*FNext++] : *FNext++;
      else
        ++FPadding;
      FBits |= std::uint64_t(B) << (56 - FHeld);
      FHeld += 8;
    }
  }

  const std::uint8_t* FNext;
  const std::uint8_t* FEnd;
  const std::uint8_t* FStart;
  std::uint64_t FBits = 0;   // the held bits, the next one in bit 63
  unsigned FHeld = 0;        // how many
  std::uint64_t FPadding = 0;  // 0 bytes supplied past the end
  bool FReversed;
};
