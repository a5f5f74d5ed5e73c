#include "GraphicCompression/LZW.h"

#include <algorithm>
#include <cstring>

#include "GraphicCompression/BitReader.h"
#include "GraphicStrings.h"

namespace {

constexpr unsigned ClearCode = 256;
constexpr unsigned EndOfInformation = 257;
constexpr unsigned FirstFree = 258;
constexpr unsigned MinWidth = 9;
constexpr unsigned MaxWidth = 12;

}  // namespace

TTIFFLZWDecoder::TTIFFLZWDecoder() = default;

void TTIFFLZWDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                             std::int32_t OutCount) {
  if (InCount < 0 || OutCount <= 0) return;
  // Old writers put Clear least significant bit first: a 0 byte, then a
  // byte with bit 0 set. Ours begin with Clear as 1000 0000 0.
  if (InCount >= 2 && InCursor[0] == 0 && (InCursor[1] & 1))
    RaiseCompressionError(Format(gesUnsupportedFeature, {gesCompressionScheme, "TIF/TIFF"}));
  TBitReader Bits(InCursor, static_cast<std::size_t>(InCount));
  std::uint8_t* const Start = OutCursor;
  std::uint8_t* const End = OutCursor + OutCount;
  std::uint8_t* Out = Start;
  unsigned Width = MinWidth;
  unsigned Next = FirstFree;
  unsigned Old = ClearCode;  // no previous string
  std::uint32_t OldOffset = 0, OldLength = 0;
  while (Out < End && !Bits.Exhausted()) {
    const unsigned Code = Bits.Read(Width);
    if (Code == ClearCode) {
      Width = MinWidth;
      Next = FirstFree;
      Old = ClearCode;
      continue;
    }
    if (Code == EndOfInformation) break;
    if (Code > Next || (Code == Next && (Old == ClearCode || Next >= TableSize))) break;  // nothing more can be placed
    const auto Offset = static_cast<std::uint32_t>(Out - Start);
    std::uint32_t Length;
    if (Code < 256) {
      *Out++ = static_cast<std::uint8_t>(Code);
      Length = 1;
    } else {
      // The code just being defined (Next) is the previous string and its
      // own first byte: a copy that overlaps what it writes, byte by byte.
      const TEntry E = Code == Next ? TEntry{OldOffset, OldLength + 1} : FTable[Code];
      Length = E.Length;
      const std::uint8_t* From = Start + E.Offset;
      const std::size_t Count = std::min<std::size_t>(Length, static_cast<std::size_t>(End - Out));
      if (Code == Next)
        for (std::size_t I = 0; I < Count; ++I) Out[I] = From[I];
      else
        std::memcpy(Out, From, Count);
      Out += Count;
    }
    if (Old != ClearCode && Next < TableSize) {
      FTable[Next] = {OldOffset, OldLength + 1};
      ++Next;
      if (Next >= (1u << Width) - 1 && Width < MaxWidth) ++Width;
    }
    Old = Code;
    OldOffset = Offset;
    OldLength = Length;
  }
}
