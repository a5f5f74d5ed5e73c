#include "GraphicCompression/LZW.h"

#include "GraphicCompression/BitReader.h"
#include "GraphicStrings.h"

namespace {

constexpr unsigned ClearCode = 256;
constexpr unsigned EndOfInformation = 257;
constexpr unsigned FirstFree = 258;
constexpr unsigned MinWidth = 9;
constexpr unsigned MaxWidth = 12;

}  // namespace

TTIFFLZWDecoder::TTIFFLZWDecoder() {
  for (unsigned I = 0; I < 256; ++I)
    FTable[I] = {0, 1, static_cast<std::uint8_t>(I), static_cast<std::uint8_t>(I)};
}

void TTIFFLZWDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                             std::int32_t OutCount) {
  if (InCount < 0 || OutCount <= 0) return;
  // Old writers put Clear least significant bit first: a 0 byte, then a
  // byte with bit 0 set. Ours begin with Clear as 1000 0000 0.
  if (InCount >= 2 && InCursor[0] == 0 && (InCursor[1] & 1))
    RaiseCompressionError(Format(gesUnsupportedFeature, {gesCompressionScheme, "TIF/TIFF"}));
  TBitReader Bits(InCursor, static_cast<std::size_t>(InCount));
  std::uint8_t* Out = OutCursor;
  std::uint32_t Left = static_cast<std::uint32_t>(OutCount);
  unsigned Width = MinWidth;
  unsigned Next = FirstFree;
  unsigned Old = ClearCode;  // no previous string
  while (Left > 0 && !Bits.Exhausted()) {
    const unsigned Code = Bits.Read(Width);
    if (Code == ClearCode) {
      Width = MinWidth;
      Next = FirstFree;
      Old = ClearCode;
      continue;
    }
    if (Code == EndOfInformation) break;
    if (Old == ClearCode) {  // the first code after Clear is a byte
      if (Code > 255) break;
      *Out++ = static_cast<std::uint8_t>(Code);
      --Left;
      Old = Code;
      continue;
    }
    if (Code > Next || (Code == Next && Next >= TableSize)) break;  // damaged: nothing more can be placed
    if (Next < TableSize) {
      // The new string is the previous one and the first byte of this one;
      // for the code just being defined, that is the previous one's first.
      const TEntry& Previous = FTable[Old];
      FTable[Next] = {static_cast<std::uint16_t>(Old), static_cast<std::uint16_t>(Previous.Length + 1),
                      Code == Next ? Previous.First : FTable[Code].First, Previous.First};
      ++Next;
      if (Next >= (1u << Width) - 1 && Width < MaxWidth) ++Width;
    }
    // Written backwards from its end; a string longer than the room left
    // loses its tail.
    unsigned Entry = Code;
    std::uint32_t Length = FTable[Entry].Length;
    for (; Length > Left; --Length) Entry = FTable[Entry].Prefix;
    std::uint8_t* End = Out + Length;
    for (std::uint8_t* P = End; P != Out; Entry = FTable[Entry].Prefix) *--P = FTable[Entry].Last;
    Out = End;
    Left -= Length;
    Old = Code;
  }
}
