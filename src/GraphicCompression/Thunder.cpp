/*
 * Expands Thunderscan codes into rows of packed 4-bit pixels. Decode takes one code byte at a time
 * and hands the resulting pixel values to a TRowWriter, which packs them and remembers the last
 * value, the base for repeats and deltas. A new writer for each row starts that value at 0 again,
 * while the input position runs on across rows.
 */
#include "GraphicCompression/Thunder.h"

#include <algorithm>

namespace {

constexpr int TwoBitDeltas[4] = {0, 1, 0, -1};
// This field value puts no pixel at all, unlike a delta of 0, which puts the last value once more;
// the table entry at this index is therefore not used.
constexpr int TwoBitSkip = 2;
constexpr int ThreeBitDeltas[8] = {0, 1, 2, 3, 0, -3, -2, -1};
constexpr int ThreeBitSkip = 4;

// One row of Width pixels into Bytes bytes (fewer than the row needs when
// the buffer ends inside it).
class TRowWriter {
public:
  TRowWriter(std::uint8_t* Row, std::uint64_t Bytes, std::uint32_t Width) : FRow(Row), FBytes(Bytes), FWidth(Width) {}
  bool Full() const { return FCount >= FWidth; }
  unsigned Last() const { return FLast; }
  void Put(int Value) {
    // The mask wraps the value: 15 + 1 becomes 0, and 0 - 1 becomes 15.
    FLast = static_cast<unsigned>(Value) & 0x0F;
    if (Full()) return;
    const std::uint64_t Byte = FCount / 2;
    // Pixels beyond the buffer are still counted, so a truncated row fills up and takes its codes
    // like a whole one.
    if (Byte < FBytes) {
      // The even pixel assigns the whole byte and clears the low nibble, which the odd pixel then
      // ORs into. This order makes clearing the buffer beforehand unnecessary, and an odd width
      // ends with a zero nibble.
      if (FCount & 1)
        FRow[Byte] |= static_cast<std::uint8_t>(FLast);
      else
        FRow[Byte] = static_cast<std::uint8_t>(FLast << 4);
    }
    ++FCount;
  }

private:
  std::uint8_t* FRow;
  std::uint64_t FBytes;
  std::uint32_t FWidth;
  std::uint32_t FCount = 0;
  unsigned FLast = 0;
};

}  // namespace

TThunderDecoder::TThunderDecoder(std::uint32_t RowWidth) : FRowWidth(RowWidth) {}

void TThunderDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                             std::int32_t OutCount) {
  if (InCount < 0 || OutCount <= 0 || FRowWidth == 0) return;
  // Width 5 takes 3 bytes; the sum is made in 64 bits, so the largest width does not wrap.
  const std::uint64_t RowBytes = (std::uint64_t(FRowWidth) + 1) / 2;
  const std::uint8_t* In = InCursor;
  const std::uint8_t* const InEnd = In + InCount;
  std::uint64_t OutLeft = static_cast<std::uint64_t>(OutCount);
  for (std::uint8_t* Row = OutCursor; OutLeft > 0 && In < InEnd;) {
    const std::uint64_t Bytes = std::min(RowBytes, OutLeft);
    TRowWriter Writer(Row, Bytes, FRowWidth);
    while (In < InEnd && !Writer.Full()) {
      const std::uint8_t Code = *In++;
      switch (Code >> 6) {
        case 0:
          for (unsigned N = Code & 0x3F; N > 0 && !Writer.Full(); --N) Writer.Put(static_cast<int>(Writer.Last()));
          break;
        case 1:
          // Fields go from high to low bits: 0x5B holds 1, 2, 3, so after pixel 7 it puts 8, skips
          // one, and puts 7.
          for (int Shift = 4; Shift >= 0; Shift -= 2)
            if (int Field = (Code >> Shift) & 3; Field != TwoBitSkip)
              Writer.Put(static_cast<int>(Writer.Last()) + TwoBitDeltas[Field]);
          break;
        case 2:
          // 0xAC holds 5 and 4: after pixel 2 it puts 2 - 3, wrapped to 15, and the second field
          // puts nothing.
          for (int Shift = 3; Shift >= 0; Shift -= 3)
            if (int Field = (Code >> Shift) & 7; Field != ThreeBitSkip)
              Writer.Put(static_cast<int>(Writer.Last()) + ThreeBitDeltas[Field]);
          break;
        default: Writer.Put(Code & 0x0F);
      }
    }
    Row += Bytes;
    OutLeft -= Bytes;
  }
}
