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
constexpr std::size_t Slack = 16;  // the history's room past its end, for whole-word copies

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
  FUsed = FDelivered = 0;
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
  Run(In, In + InCount, Out, Out + OutCount, !FStreaming || InCount == 0);
  if (FStreaming) {
    InCursor = In;
    OutCursor = Out;
  }
}

// The next code, or false when the input holds too few bits: then more
// input is needed, unless it was the last (a code cut by the data's end is
// read with zero bits).
inline bool TTIFFLZWDecoder::NextCode(const std::uint8_t*& In, const std::uint8_t* InEnd, bool Last, unsigned& Code) {
  if (FHeld < FWidth) {
    if (InEnd - In >= 8) {
      // Eight bytes at once: the bits past the whole bytes taken are those
      // the next bytes bring again.
      std::uint64_t Word;
      std::memcpy(&Word, In, 8);
      FBits |= __builtin_bswap64(Word) >> FHeld;
      const unsigned Take = (64 - FHeld) >> 3;
      In += Take;
      FHeld += 8 * Take;
    } else {
      while (FHeld <= 56 && In < InEnd) {
        FBits |= std::uint64_t(*In++) << (56 - FHeld);
        FHeld += 8;
      }
      if (FHeld < FWidth) {
        if (!Last || FHeld == 0) return false;
        FHeld = FWidth;
      }
    }
  }
  Code = static_cast<unsigned>(FBits >> (64 - FWidth));
  return true;
}

inline void TTIFFLZWDecoder::Consume() {
  FBits <<= FWidth;
  FHeld -= FWidth;
}

// Whether Code can be placed: a code past the table, or the one being
// defined right after Clear or when the table is full, cannot.
inline bool TTIFFLZWDecoder::Placeable(unsigned Code) const {
  return Code < FNext || (Code == FNext && FOld != ClearCode && FNext < TableSize);
}

inline void TTIFFLZWDecoder::Define(unsigned Code, std::uint32_t Offset, std::uint32_t Length) {
  if (FOld != ClearCode && FNext < TableSize) {
    FTable[FNext] = {FOldOffset, FOldLength + 1};
    ++FNext;
    if (FNext >= (1u << FWidth) - 1 && FWidth < MaxWidth) ++FWidth;
  }
  FOld = Code;
  FOldOffset = Offset;
  FOldLength = Length;
}

// The output of the codes read while the table fills goes through the
// history, the rest straight to the output; what the output could not take
// waits there for the next call.
void TTIFFLZWDecoder::Run(const std::uint8_t*& In, const std::uint8_t* InEnd, std::uint8_t*& Out, std::uint8_t* End,
                          bool Last) {
  for (bool Waiting = false;;) {
    if (FDelivered < FUsed) {
      const std::size_t Count = std::min(FUsed - FDelivered, std::size_t(End - Out));
      std::memcpy(Out, FHistory.data() + FDelivered, Count);
      Out += Count;
      FDelivered += Count;
    }
    if (FPendingLength > 0) {
      const auto Count = static_cast<std::uint32_t>(std::min<std::size_t>(FPendingLength, std::size_t(End - Out)));
      std::memcpy(Out, FHistory.data() + FPendingOffset, Count);
      Out += Count;
      FPendingOffset += Count;
      FPendingLength -= Count;
    }
    if (Out == End || FEnded || Waiting) return;
    const TStep Step = FNext < TableSize ? Fill(In, InEnd, std::size_t(End - Out), Last) : Direct(In, InEnd, Out, End, Last);
    Waiting = Step == TStep::NeedInput;
    if (Step == TStep::Ended) FEnded = true;  // what was decoded is still written
  }
}

// Codes into the history while the table fills, until it holds Room bytes
// not yet written. A new entry is the previous string and the first byte
// of the next, which follow each other there.
TTIFFLZWDecoder::TStep TTIFFLZWDecoder::Fill(const std::uint8_t*& In, const std::uint8_t* InEnd, std::size_t Room,
                                              bool Last) {
  while (FUsed - FDelivered < Room && FNext < TableSize) {
    unsigned Code;
    if (!NextCode(In, InEnd, Last, Code)) return Last ? TStep::Ended : TStep::NeedInput;
    if (Code == ClearCode) {
      if (FDelivered < FUsed) return TStep::Going;  // written first, then cleared
      Consume();
      Clear();
      continue;
    }
    if (Code == EndOfInformation || !Placeable(Code)) return TStep::Ended;
    Consume();
    const auto Offset = static_cast<std::uint32_t>(FUsed);
    const std::uint32_t Length = Code < 256 ? 1 : Code == FNext ? FOldLength + 1 : FTable[Code].Length;
    if (FHistory.size() < FUsed + Length + Slack)
      FHistory.resize(std::max<std::size_t>(2 * FHistory.size(), FUsed + Length + Slack + 4096));
    std::uint8_t* To = FHistory.data() + FUsed;
    if (Code < 256) {
      *To = static_cast<std::uint8_t>(Code);
    } else if (Code == FNext) {
      // The previous string, which ends where this one starts, and its own
      // first byte.
      const std::uint8_t* From = FHistory.data() + FOldOffset;
      std::memcpy(To, From, FOldLength);
      To[FOldLength] = From[0];
    } else {
      const std::uint8_t* From = FHistory.data() + FTable[Code].Offset;
      if (Length <= Slack) {
        // One word, through a register: it may overlap the end it writes.
        std::uint8_t Word[Slack];
        std::memcpy(Word, From, Slack);
        std::memcpy(To, Word, Slack);
      } else {
        std::memcpy(To, From, Length);
      }
    }
    FUsed += Length;
    Define(Code, Offset, Length);
  }
  return TStep::Going;
}

// Codes straight into the output once the table is full (no entry is
// added until the next Clear).
TTIFFLZWDecoder::TStep TTIFFLZWDecoder::Direct(const std::uint8_t*& In, const std::uint8_t* InEnd,
                                                std::uint8_t*& Out, std::uint8_t* End, bool Last) {
  while (Out < End) {
    unsigned Code;
    if (!NextCode(In, InEnd, Last, Code)) return Last ? TStep::Ended : TStep::NeedInput;
    Consume();
    if (Code == ClearCode) {
      Clear();
      return TStep::Going;
    }
    if (Code == EndOfInformation || !Placeable(Code)) return TStep::Ended;
    if (Code < 256) {
      *Out++ = static_cast<std::uint8_t>(Code);
    } else {
      const TEntry E = FTable[Code];
      const auto Count = static_cast<std::uint32_t>(std::min<std::size_t>(E.Length, std::size_t(End - Out)));
      std::memcpy(Out, FHistory.data() + E.Offset, Count);
      Out += Count;
      FPendingOffset = E.Offset + Count;
      FPendingLength = E.Length - Count;
    }
    FOld = Code;
  }
  return TStep::Going;
}
