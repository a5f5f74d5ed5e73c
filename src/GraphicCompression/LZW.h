// TIFF's LZW (compression 5): codes of 9 to 12 bits, most significant bit
// first, Clear (256) and EndOfInformation (257), and TIFF's early change of
// code width (one code before the table outgrows the width).
#pragma once

#include <array>
#include <vector>

#include "GraphicCompression/Decoder.h"

class TTIFFLZWDecoder : public TDecoder {
public:
  // Whole strips: every Decode is one strip, leaving both cursors where they
  // were. Streaming: each Decode goes on with the strip the calls before it
  // began (DecodeInit begins a new one), a window of output at a time from
  // the input as it comes; both cursors move past what was consumed and
  // written, and a call with InCount 0 says the strip's data have ended.
  explicit TTIFFLZWDecoder(bool Streaming = false);
  // Writes at most OutCount bytes; stops at EndOfInformation, at the end of
  // the input or at a code the table cannot hold yet (the rest of the output
  // keeps what it held). The bit-reversed LZW of very early writers raises
  // EGraphicCompression with the unsupported-compression message.
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;
  void DecodeInit() override;

private:
  static constexpr unsigned TableSize = 4096;
  // A string of two or more bytes: the previous code's string and the first
  // byte after it, where both lie in FHistory.
  struct TEntry {
    std::uint32_t Offset;
    std::uint32_t Length;
  };

  enum class TStep { Going, NeedInput, Ended };
  void Run(const std::uint8_t*& In, const std::uint8_t* InEnd, std::uint8_t*& Out, std::uint8_t* End, bool Last);
  TStep Fill(const std::uint8_t*& In, const std::uint8_t* InEnd, std::size_t Room, bool Last);
  TStep Direct(const std::uint8_t*& In, const std::uint8_t* InEnd, std::uint8_t*& Out, std::uint8_t* End, bool Last);
  bool NextCode(const std::uint8_t*& In, const std::uint8_t* InEnd, bool Last, unsigned& Code);
  void Consume();
  bool Placeable(unsigned Code) const;
  void Define(unsigned Code, std::uint32_t Offset, std::uint32_t Length);
  void Clear();

  bool FStreaming;
  std::array<TEntry, TableSize> FTable{};
  // Every string decoded since Clear while the table fills: the table's
  // entries point into it, so a code is one copy. Once the table is full no
  // entry is added until the next Clear, and codes go straight to the
  // output. It holds at most the sum of the table's string lengths (some MB
  // at worst, a few KB for most data).
  std::vector<std::uint8_t> FHistory;
  std::size_t FUsed = 0, FDelivered = 0;  // bytes decoded into it, and written out
  unsigned FWidth = 9;
  unsigned FNext = 258;
  unsigned FOld = 256;  // the previous code; Clear: none
  std::uint32_t FOldOffset = 0, FOldLength = 0;
  std::uint64_t FBits = 0;  // bits taken from the input, the next one in bit 63
  unsigned FHeld = 0;
  std::uint32_t FPendingOffset = 0, FPendingLength = 0;  // a string the output could not take whole
  bool FEnded = false;    // EndOfInformation, a code that cannot be placed, or the data's end
  bool FStarted = false;  // input seen since DecodeInit
};
