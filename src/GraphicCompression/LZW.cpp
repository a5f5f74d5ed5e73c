#include "GraphicCompression/LZW.h"

#include <algorithm>
#include <cstring>

#include "GraphicStrings.h"

namespace {

constexpr unsigned ClearCode = 256;
constexpr unsigned EndOfInformation = 257;
constexpr unsigned FirstFree = 258;
constexpr unsigned MinWidth = 9;
constexpr unsigned MaxWidth = 12;

}  // namespace

TTIFFLZWDecoder::TTIFFLZWDecoder(bool Streaming) : FStreaming(Streaming) { DecodeInit(); }

void TTIFFLZWDecoder::DecodeInit() {
  Clear();
  FBits = 0;
  FHeld = 0;
  FPendingLength = 0;
  FEnded = false;
  FStarted = false;
}

void TTIFFLZWDecoder::Clear() {
  FWidth = MinWidth;
  FNext = FirstFree;
  FOld = ClearCode;
  FUsed = 0;
}

std::uint8_t* TTIFFLZWDecoder::Append(std::uint32_t Length) {
  if (FHistory.size() - FUsed < Length) FHistory.resize(std::max<std::size_t>(2 * FHistory.size(), FUsed + Length + 4096));
  std::uint8_t* At = FHistory.data() + FUsed;
  FUsed += Length;
  return At;
}

void TTIFFLZWDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                             std::int32_t OutCount) {
  if (InCount < 0 || OutCount < 0) return;
  if (!FStreaming) DecodeInit();
  // Old writers put Clear least significant bit first: a 0 byte, then a
  // byte with bit 0 set. Ours begin with Clear as 1000 0000 0.
  if (!FStarted && InCount >= 2) {
    FStarted = true;
    if (InCursor[0] == 0 && (InCursor[1] & 1))
      RaiseCompressionError(Format(gesUnsupportedFeature, {gesCompressionScheme, "TIF/TIFF"}));
  }
  const std::uint8_t* In = InCursor;
  std::uint8_t* Out = OutCursor;
  // A whole strip's input is all there is; a streaming call without input
  // says the same.
  const bool Last = !FStreaming || InCount == 0;
  if (!Run(In, In + InCount, Out, Out + OutCount, Last)) FEnded = true;
  if (FStreaming) {
    InCursor = In;
    OutCursor = Out;
  }
}

bool TTIFFLZWDecoder::Run(const std::uint8_t*& In, const std::uint8_t* InEnd, std::uint8_t*& Out,
                          std::uint8_t* End, bool Last) {
  // What the last call could not write of its last string.
  if (FPendingLength > 0) {
    const auto Count = static_cast<std::uint32_t>(std::min<std::size_t>(FPendingLength, std::size_t(End - Out)));
    std::memcpy(Out, FHistory.data() + FPendingOffset, Count);
    Out += Count;
    FPendingOffset += Count;
    FPendingLength -= Count;
    if (FPendingLength > 0) return true;
  }
  if (FEnded) return false;
  while (Out < End) {
    // Whole bytes into the holder; past the data's end, zero bits while a
    // code is only partly there (as the last code of a cut strip).
    while (FHeld <= 56 && In < InEnd) {
      FBits |= std::uint64_t(*In++) << (56 - FHeld);
      FHeld += 8;
    }
    if (FHeld < FWidth) {
      if (!Last || FHeld == 0) return !Last;
      FHeld = FWidth;
    }
    const auto Code = static_cast<unsigned>(FBits >> (64 - FWidth));
    FBits <<= FWidth;
    FHeld -= FWidth;
    if (Code == ClearCode) {
      Clear();
      continue;
    }
    if (Code == EndOfInformation) return false;
    if (Code > FNext || (Code == FNext && (FOld == ClearCode || FNext >= TableSize))) return false;

    const bool Filling = FNext < TableSize;
    std::uint32_t Offset, Length;
    if (Code < 256) {
      Length = 1;
      if (Filling) {
        Offset = static_cast<std::uint32_t>(FUsed);
        *Append(1) = static_cast<std::uint8_t>(Code);
      } else {
        Offset = 0;
      }
      *Out++ = static_cast<std::uint8_t>(Code);
    } else {
      // The code being defined (FNext) is the previous string and its own
      // first byte: a copy that overlaps what it writes, byte by byte.
      const TEntry E = Code == FNext ? TEntry{FOldOffset, FOldLength + 1} : FTable[Code];
      Length = E.Length;
      if (Filling) {
        Offset = static_cast<std::uint32_t>(FUsed);
        std::uint8_t* To = Append(Length);
        const std::uint8_t* From = FHistory.data() + E.Offset;
        if (Code == FNext)
          for (std::uint32_t I = 0; I < Length; ++I) To[I] = From[I];
        else
          std::memcpy(To, From, Length);
      } else {
        Offset = E.Offset;
      }
      const auto Count = static_cast<std::uint32_t>(std::min<std::size_t>(Length, std::size_t(End - Out)));
      std::memcpy(Out, FHistory.data() + Offset, Count);
      Out += Count;
      FPendingOffset = Offset + Count;
      FPendingLength = Length - Count;
    }
    if (FOld != ClearCode && Filling) {
      FTable[FNext] = {FOldOffset, FOldLength + 1};
      ++FNext;
      if (FNext >= (1u << FWidth) - 1 && FWidth < MaxWidth) ++FWidth;
    }
    FOld = Code;
    FOldOffset = Offset;
    FOldLength = Length;
  }
  return true;
}
