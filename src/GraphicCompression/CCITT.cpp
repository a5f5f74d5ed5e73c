#include "GraphicCompression/CCITT.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

// The run codes of ITU-T T.4, most significant bit first: terminating codes
// for runs 0 to 63, make-up codes for 64 to 1728 in steps of 64, and the
// make-up codes both colours share for 1792 to 2560.
const char* const WhiteTerminating[] = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111",
    "10011", "10100", "00111", "01000", "001000", "000011", "110100", "110101",
    "101010", "101011", "0100111", "0001100", "0001000", "0010111", "0000011", "0000100",
    "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
const char* const WhiteMakeUp[] = {
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101",
    "01101000", "01100111", "011001100", "011001101", "011010010", "011010011", "011010100", "011010101",
    "011010110", "011010111", "011011000", "011011001", "011011010", "011011011", "010011000", "010011001",
    "010011010", "011000", "010011011"};
const char* const BlackTerminating[] = {
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011",
    "000101", "000100", "0000100", "0000101", "0000111", "00000100", "00000111", "000011000",
    "0000010111", "0000011000", "0000001000", "00001100111", "00001101000", "00001101100", "00000110111", "00000101000",
    "00000010111", "00000011000", "000011001010", "000011001011", "000011001100", "000011001101", "000001101000", "000001101001",
    "000001101010", "000001101011", "000011010010", "000011010011", "000011010100", "000011010101", "000011010110", "000011010111",
    "000001101100", "000001101101", "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111", "000000111000", "000000100111",
    "000000101000", "000001011000", "000001011001", "000000101011", "000000101100", "000001011010", "000001100110", "000001100111"};
const char* const BlackMakeUp[] = {
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100", "000000110101", "0000001101100",
    "0000001101101", "0000001001010", "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011", "0000001110100",
    "0000001110101", "0000001110110", "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101"};
const char* const ExtendedMakeUp[] = {
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101", "000000010110",
    "000000010111", "000000011100", "000000011101", "000000011110", "000000011111"};

// Runs are looked up by the next 13 bits, the longest code's length. An
// entry of length 0 is no code.
constexpr unsigned LookupBits = 13;
constexpr std::int16_t EndOfLineValue = -1;

struct TRunEntry {
  std::int16_t Run;
  std::uint8_t Length;
};
using TRunTable = std::array<TRunEntry, 1u << LookupBits>;

void AddCode(TRunTable& Table, std::string_view Code, std::int16_t Run) {
  unsigned Value = 0;
  for (char C : Code) Value = Value * 2 + (C == '1');
  const auto Length = static_cast<unsigned>(Code.size());
  const unsigned First = Value << (LookupBits - Length);
  for (unsigned I = First; I < First + (1u << (LookupBits - Length)); ++I)
    Table[I] = {Run, static_cast<std::uint8_t>(Length)};
}

template <std::size_t T, std::size_t M>
TRunTable MakeRunTable(const char* const (&Terminating)[T], const char* const (&MakeUp)[M]) {
  TRunTable Table{};
  for (std::size_t I = 0; I < T; ++I) AddCode(Table, Terminating[I], static_cast<std::int16_t>(I));
  for (std::size_t I = 0; I < M; ++I) AddCode(Table, MakeUp[I], static_cast<std::int16_t>(64 * (I + 1)));
  for (std::size_t I = 0; I < std::size(ExtendedMakeUp); ++I)
    AddCode(Table, ExtendedMakeUp[I], static_cast<std::int16_t>(1792 + 64 * I));
  AddCode(Table, "000000000001", EndOfLineValue);
  return Table;
}

const TRunTable& RunTable(bool Black) {
  static const TRunTable White = MakeRunTable(WhiteTerminating, WhiteMakeUp);
  static const TRunTable BlackTable = MakeRunTable(BlackTerminating, BlackMakeUp);
  return Black ? BlackTable : White;
}

// The modes of two-dimensional rows, looked up by the next 7 bits. A row
// with seven 0 bits next holds an end-of-line code or is damaged.
enum TMode : std::uint8_t { mdNone, mdPass, mdHorizontal, mdVertical };
struct TModeEntry {
  TMode Mode;
  std::uint8_t Length;
  std::int8_t Offset;  // a1 - b1 of a vertical mode
};
constexpr unsigned ModeBits = 7;

constexpr std::array<TModeEntry, 1u << ModeBits> MakeModeTable() {
  struct TModeCode {
    unsigned Code, Length;
    TModeEntry Entry;
  };
  constexpr TModeCode Codes[] = {
      {0b1, 1, {mdVertical, 1, 0}},        {0b011, 3, {mdVertical, 3, 1}},     {0b010, 3, {mdVertical, 3, -1}},
      {0b001, 3, {mdHorizontal, 3, 0}},    {0b0001, 4, {mdPass, 4, 0}},        {0b000011, 6, {mdVertical, 6, 2}},
      {0b000010, 6, {mdVertical, 6, -2}},  {0b0000011, 7, {mdVertical, 7, 3}}, {0b0000010, 7, {mdVertical, 7, -3}},
  };
  std::array<TModeEntry, 1u << ModeBits> Table{};
  for (const TModeCode& C : Codes) {
    const unsigned First = C.Code << (ModeBits - C.Length);
    for (unsigned I = First; I < First + (1u << (ModeBits - C.Length)); ++I) Table[I] = C.Entry;
  }
  return Table;
}
constexpr auto ModeTable = MakeModeTable();

// Runs are summed in 64 bits and kept below this, far beyond any row.
constexpr std::int64_t RunCap = std::int64_t(1) << 30;

// Sets the bits of pixels From to To (exclusive) of Row, a row of Bytes
// bytes; pixels beyond it are dropped.
void FillBlack(std::uint8_t* Row, std::uint64_t Bytes, std::uint64_t From, std::uint64_t To) {
  To = std::min(To, Bytes * 8);
  if (From >= To) return;
  std::uint64_t First = From >> 3, Last = (To - 1) >> 3;
  auto Head = static_cast<std::uint8_t>(0xFFu >> (From & 7));
  auto Tail = static_cast<std::uint8_t>(0xFFu << (7 - ((To - 1) & 7)));
  if (First == Last) {
    Row[First] |= Head & Tail;
    return;
  }
  Row[First] |= Head;
  std::memset(Row + First + 1, 0xFF, Last - First - 1);
  Row[Last] |= Tail;
}

}  // namespace

TCCITTDecoder::TCCITTDecoder(std::int32_t CodingOptions, bool ReverseBitOrder, bool AlignRowsToWords,
                             std::uint32_t RowPixels)
    : FCodingOptions(CodingOptions),
      FReverseBitOrder(ReverseBitOrder),
      FAlignRowsToWords(AlignRowsToWords),
      FRowPixels(RowPixels) {}

void TCCITTDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                           std::int32_t OutCount) {
  if (InCount < 0 || OutCount <= 0) return;
  std::memset(OutCursor, 0, static_cast<std::size_t>(OutCount));
  if (InCount == 0 || FRowPixels == 0) return;
  // A row changes colour at most once per pixel and once per bit of input;
  // a row wider than the buffer is only needed as far as the buffer goes.
  FCapacity = std::min({std::uint64_t(FRowPixels), std::uint64_t(InCount) * 8, std::uint64_t(OutCount) * 8}) + 1;
  FChanges.assign(FCapacity + 5, FRowPixels);
  FReference.assign(FCapacity + 5, FRowPixels);  // the row above the first: white
  FTarget = OutCursor;
  FTargetLeft = static_cast<std::uint64_t>(OutCount);
  TBitReader Bits(InCursor, static_cast<std::size_t>(InCount), FReverseBitOrder);
  DecodeRows(Bits);
}

std::int32_t TCCITTDecoder::ReadRun(TBitReader& Bits, bool Black) const {
  const TRunTable& Table = RunTable(Black);
  std::int64_t Sum = 0;
  for (;;) {
    const TRunEntry& E = Table[Bits.Peek(LookupBits)];
    if (E.Length == 0) return InvalidRun;
    Bits.Skip(E.Length);
    if (E.Run == EndOfLineValue) return EndOfLineRun;
    Sum = std::min(Sum + E.Run, RunCap);
    if (E.Run < 64) return static_cast<std::int32_t>(Sum);
  }
}

bool TCCITTDecoder::SkipToEndOfLine(TBitReader& Bits) {
  if (Bits.Peek(12) == 1 && !Bits.Exhausted()) {  // no fill bits: the common case
    Bits.Skip(12);
    return true;
  }
  unsigned Zeros = 0;
  while (!Bits.Exhausted()) {
    if (Bits.Peek(8) == 0) {
      Bits.Skip(8);
      Zeros += 8;
      continue;
    }
    if (Bits.Read(1) == 0)
      ++Zeros;
    else if (Zeros >= 11)
      return true;
    else
      Zeros = 0;
  }
  return false;
}

bool TCCITTDecoder::Push(std::vector<std::uint32_t>& Changes, std::size_t& Count, std::uint32_t Position) const {
  if (Count >= FCapacity) return false;
  Changes[Count++] = Position;
  return true;
}

// Ends the row at End: a black run open there stops, and four copies of the
// row's width follow, so that the next row's search for b1 and b2 always
// stops inside the row.
void TCCITTDecoder::CloseRow(std::size_t Count, std::uint32_t End, bool Black) {
  if (Black && End < FRowPixels) FChanges[Count++] = End;
  std::fill_n(FChanges.begin() + static_cast<std::ptrdiff_t>(Count), 4, FRowPixels);
}

TCCITTDecoder::TRowEnd TCCITTDecoder::DecodeRow1D(TBitReader& Bits) {
  std::size_t Count = 0;
  std::uint32_t A0 = 0;
  bool Black = false;
  while (A0 < FRowPixels) {
    std::int32_t Run = ReadRun(Bits, Black);
    if (Run < 0) {
      CloseRow(Count, A0, Black);
      return Run == EndOfLineRun ? TRowEnd::EndOfLine : TRowEnd::Damaged;
    }
    auto A1 = static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t(A0) + Run, FRowPixels));
    if (!Push(FChanges, Count, A1)) {
      CloseRow(Count, A0, Black);
      return TRowEnd::Damaged;
    }
    A0 = A1;
    Black = !Black;
  }
  CloseRow(Count, A0, false);
  return TRowEnd::Complete;
}

// a0 is the last change placed (before the row's first pixel at the start),
// b1 the first change of the reference row right of a0 that turns to the
// colour opposite a0's, b2 the change after it.
TCCITTDecoder::TRowEnd TCCITTDecoder::DecodeRow2D(TBitReader& Bits) {
  std::size_t Count = 0;
  std::int64_t A0 = -1;
  bool Black = false;
  std::size_t B = 0;  // index of b1 in FReference; even indices turn to black
  auto Fail = [&](TRowEnd End) {
    CloseRow(Count, static_cast<std::uint32_t>(std::max<std::int64_t>(A0, 0)), Black);
    return End;
  };
  while (A0 < std::int64_t(FRowPixels)) {
    // b1 never lies more than one change left of the last one found.
    B = B > 0 ? B - 1 : 0;
    if ((B & 1) != static_cast<std::size_t>(Black)) ++B;
    while (std::int64_t(FReference[B]) <= A0) B += 2;  // the sentinels stop it
    const std::uint32_t B1 = FReference[B];
    const TModeEntry& Mode = ModeTable[Bits.Peek(ModeBits)];
    const std::uint32_t Start = static_cast<std::uint32_t>(std::max<std::int64_t>(A0, 0));
    switch (Mode.Mode) {
      case mdPass:
        Bits.Skip(Mode.Length);
        A0 = FReference[B + 1];
        break;
      case mdHorizontal: {
        Bits.Skip(Mode.Length);
        std::int32_t Run1 = ReadRun(Bits, Black);
        if (Run1 < 0) return Fail(TRowEnd::Damaged);
        std::int32_t Run2 = ReadRun(Bits, !Black);
        if (Run2 < 0) return Fail(TRowEnd::Damaged);
        auto A1 = static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t(Start) + Run1, FRowPixels));
        auto A2 = static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t(A1) + Run2, FRowPixels));
        if (!Push(FChanges, Count, A1)) return Fail(TRowEnd::Damaged);
        if (!Push(FChanges, Count, A2)) {
          A0 = A1;
          Black = !Black;
          return Fail(TRowEnd::Damaged);
        }
        A0 = A2;
        break;
      }
      case mdVertical: {
        Bits.Skip(Mode.Length);
        std::int64_t A1 = std::int64_t(B1) + Mode.Offset;
        if (A1 < Start || A1 > std::int64_t(FRowPixels) || !Push(FChanges, Count, static_cast<std::uint32_t>(A1)))
          return Fail(TRowEnd::Damaged);
        A0 = A1;
        Black = !Black;
        break;
      }
      case mdNone:
        if (Bits.Peek(12) == 1) {
          Bits.Skip(12);
          return Fail(TRowEnd::EndOfLine);
        }
        return Fail(TRowEnd::Damaged);
    }
  }
  CloseRow(Count, FRowPixels, false);
  return TRowEnd::Complete;
}

bool TCCITTDecoder::EmitRow() {
  const std::uint64_t RowBytes = (std::uint64_t(FRowPixels) + 7) / 8;
  const std::uint64_t Bytes = std::min(RowBytes, FTargetLeft);
  std::uint64_t From = 0;
  bool Black = false;
  for (std::size_t I = 0; From < FRowPixels; ++I) {
    const std::uint64_t To = FChanges[I];
    if (Black) FillBlack(FTarget, Bytes, From, To);
    From = To;
    Black = !Black;
  }
  FTarget += Bytes;
  FTargetLeft -= Bytes;
  FChanges.swap(FReference);
  return FTargetLeft > 0;
}

void TCCITTMHDecoder::DecodeRows(TBitReader& Bits) {
  do {
    DecodeRow1D(Bits);
    Bits.Align(FAlignRowsToWords ? 16 : 8);
  } while (EmitRow() && !Bits.Exhausted());
}

void TCCITTFax3Decoder::DecodeRows(TBitReader& Bits) {
  const bool TwoDimensional = (FCodingOptions & 1) != 0;
  bool EndOfLineRead = false;  // a row that met one ended there
  do {
    if (!EndOfLineRead && !SkipToEndOfLine(Bits)) return;
    const bool Reference = TwoDimensional && Bits.Read(1) == 0;
    EndOfLineRead = (Reference ? DecodeRow2D(Bits) : DecodeRow1D(Bits)) == TRowEnd::EndOfLine;
  } while (EmitRow() && !Bits.Exhausted());
}

void TCCITTFax4Decoder::DecodeRows(TBitReader& Bits) {
  TRowEnd End;
  do End = DecodeRow2D(Bits);
  while (EmitRow() && End == TRowEnd::Complete && !Bits.Exhausted());
}
