// Run-length encoded device-independent bitmaps, BI_RLE8 and BI_RLE4: a
// count and a value (two alternating 4-bit values in BI_RLE4) give a run;
// a zero count and then 0 ends the line, 1 the bitmap, 2 moves right and
// down by the next two bytes, 3 to 255 start as many literal pixels padded
// to a 16-bit boundary. Pixels never written keep colour 0.
#include <algorithm>

#include "platform/DIB.h"

namespace {

// Where the next pixel goes; every write outside the bitmap is dropped.
class TRLECursor {
public:
  TRLECursor(TBitmap& Target, bool FourBits, bool TopDown)
      : FTarget(Target), FFourBits(FourBits), FTopDown(TopDown), FWidth(Target.Width()) {
    SelectLine();
  }

  bool Done() const { return FRow >= FTarget.Height(); }

  void Put(unsigned Value) {
    if (FX < FWidth) {
      if (!FFourBits) {
        FLine[FX] = static_cast<std::uint8_t>(Value);
      } else {
        std::uint8_t& Byte = FLine[FX / 2];
        Byte = static_cast<std::uint8_t>(FX % 2 ? (Byte & 0xF0) | Value : (Byte & 0x0F) | (Value << 4));
      }
    }
    ++FX;
  }

  // Count pixels of Value; in 4 bits its high and low halves alternate.
  void Run(unsigned Count, std::uint8_t Value) {
    std::int64_t Visible = std::clamp<std::int64_t>(FWidth - FX, 0, Count);
    for (std::int64_t i = 0; i < Visible; ++i) Put(FFourBits ? (i % 2 ? Value & 15 : Value >> 4) : Value);
    FX += Count - Visible;
  }

  // Count literal pixels from Bytes bytes (fewer when the data ends early).
  void Literal(const std::uint8_t* Source, std::size_t Bytes, unsigned Count) {
    std::size_t Available = FFourBits ? 2 * Bytes : Bytes;
    for (std::size_t i = 0; i < Count && i < Available; ++i)
      Put(FFourBits ? (i % 2 ? Source[i / 2] & 15 : Source[i / 2] >> 4) : Source[i]);
  }

  void EndOfLine() { Move(-FX, 1); }
  void Move(std::int64_t Right, std::int64_t Down) {
    FX += Right;
    FRow += Down;
    SelectLine();
  }

private:
  void SelectLine() {
    if (!Done()) FLine = FTarget.ScanLine(FTopDown ? FRow : FTarget.Height() - 1 - FRow);
  }

  TBitmap& FTarget;
  bool FFourBits, FTopDown;
  std::int64_t FWidth;
  std::int64_t FX = 0, FRow = 0;  // FRow counts stored rows
  std::uint8_t* FLine = nullptr;
};

}  // namespace

void DecodeDIBRLE(const std::uint8_t* Source, std::size_t Count, TBitmap& Target, bool FourBits, bool TopDown) {
  TRLECursor Cursor(Target, FourBits, TopDown);
  std::size_t Pos = 0;
  while (!Cursor.Done() && Count - Pos >= 2) {
    std::uint8_t First = Source[Pos], Second = Source[Pos + 1];
    Pos += 2;
    if (First) {
      Cursor.Run(First, Second);
      continue;
    }
    switch (Second) {
      case 0: Cursor.EndOfLine(); break;
      case 1: return;
      case 2:
        if (Count - Pos < 2) return;
        Cursor.Move(Source[Pos], Source[Pos + 1]);
        Pos += 2;
        break;
      default: {
        std::size_t Bytes = FourBits ? (Second + 1u) / 2 : Second;
        Cursor.Literal(Source + Pos, std::min(Bytes, Count - Pos), Second);
        Pos = std::min(Count, Pos + Bytes + Bytes % 2);
      }
    }
  }
}
