// TIFF's LZW (compression 5): codes of 9 to 12 bits, most significant bit
// first, Clear (256) and EndOfInformation (257), and TIFF's early change of
// code width (one code before the table outgrows the width).
#pragma once

#include <array>

#include "GraphicCompression/Decoder.h"

class TTIFFLZWDecoder : public TDecoder {
public:
  TTIFFLZWDecoder();
  // One strip: writes at most OutCount bytes, stops at EndOfInformation, at
  // the end of the InCount bytes or at a code the table cannot hold yet (the
  // rest of the output keeps what it held). Both cursors are left
  // unchanged. The bit-reversed LZW of very early writers raises
  // EGraphicCompression with the unsupported-compression message.
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;

private:
  static constexpr unsigned TableSize = 4096;
  // A string of two or more bytes was written once already in this strip's
  // output: the previous code's string and the first byte after it. The
  // table keeps where, so a code is one copy of earlier output.
  struct TEntry {
    std::uint32_t Offset;  // from the output's start
    std::uint32_t Length;
  };
  std::array<TEntry, TableSize> FTable{};
};
