// The fax codes of TIFF: modified Huffman rows (compression 2 and, with rows
// word-aligned in the input, 32771), Group 3 with end-of-line codes and rows
// coded in one or two dimensions (compression 3), and Group 4 (compression 4).
//
// Every decoder writes rows of RowPixels pixels, (RowPixels + 7) div 8 bytes
// each, one bit per pixel with the first pixel in the most significant bit,
// a set bit for black. It clears the OutCount bytes first, so what the data
// does not reach stays white, then decodes rows until they fill the buffer
// (a last partial row is cut at OutCount) or the input ends. Both cursors
// are left unchanged; no call raises anything, and nothing is read or
// written outside the two counts.
#pragma once

#include <cstdint>
#include <vector>

#include "GraphicCompression/BitReader.h"
#include "GraphicCompression/Decoder.h"

class TCCITTDecoder : public TDecoder {
public:
  // CodingOptions is TIFF's T4Options: bit 0 set means that each Group 3 row
  // tells whether it is coded in one or two dimensions. ReverseBitOrder reads
  // every input byte least significant bit first (FillOrder 2).
  TCCITTDecoder(std::int32_t CodingOptions, bool ReverseBitOrder, bool AlignRowsToWords, std::uint32_t RowPixels);

  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;

protected:
  // How a row's decoding ended.
  enum class TRowEnd { Complete, EndOfLine, Damaged };

  // A run of the given colour, make-up codes added to the terminating code;
  // negative for an end-of-line code (EndOfLineRun) or an invalid code.
  static constexpr std::int32_t EndOfLineRun = -1;
  static constexpr std::int32_t InvalidRun = -2;
  std::int32_t ReadRun(TBitReader& Bits, bool Black) const;

  // Decode one row into FChanges (the positions where the colour changes,
  // the first to black; four copies of RowPixels after them). A damaged row
  // keeps the changes read so far and is white from there on.
  TRowEnd DecodeRow1D(TBitReader& Bits);
  // The same against the reference row in FReference.
  TRowEnd DecodeRow2D(TBitReader& Bits);
  // Skips fill bits up to and including the next end-of-line code; false when
  // the input ends first.
  static bool SkipToEndOfLine(TBitReader& Bits);

  // Each descendant's walk through the strip: decodes rows, calling
  // EmitRow after each, until EmitRow says the buffer is full or the input
  // ends.
  virtual void DecodeRows(TBitReader& Bits) = 0;
  // Writes the row in FChanges; false when the buffer is full. The decoded
  // row becomes the reference row of the next.
  bool EmitRow();

  std::int32_t FCodingOptions;
  bool FReverseBitOrder;
  bool FAlignRowsToWords;
  std::uint32_t FRowPixels;

private:
  bool Push(std::vector<std::uint32_t>& Changes, std::size_t& Count, std::uint32_t Position) const;
  void CloseRow(std::size_t Count, std::uint32_t End, bool Black);

  std::vector<std::uint32_t> FChanges;
  std::vector<std::uint32_t> FReference;
  std::size_t FCapacity = 0;  // changes a row may hold, sentinels aside
  std::uint8_t* FTarget = nullptr;
  std::uint64_t FTargetLeft = 0;
};

// Modified Huffman: every row one-dimensional, starting on a byte boundary of
// the input (a 16-bit boundary from the strip's start with AlignRowsToWords,
// TIFF's compression 32771). A damaged row ends at its invalid code; the next
// starts on the next boundary.
class TCCITTMHDecoder : public TCCITTDecoder {
public:
  using TCCITTDecoder::TCCITTDecoder;

private:
  void DecodeRows(TBitReader& Bits) override;
};

// Group 3: every row preceded by an end-of-line code (fill bits before it
// are skipped); with bit 0 of CodingOptions a tag bit after the code says
// whether the row is one-dimensional (1) or coded against the row above (0).
// A damaged row ends at its invalid code and decoding resumes at the next
// end-of-line code.
class TCCITTFax3Decoder : public TCCITTDecoder {
public:
  using TCCITTDecoder::TCCITTDecoder;

private:
  void DecodeRows(TBitReader& Bits) override;
};

// Group 4: every row coded against the row above, the first against a white
// row; no end-of-line codes. Decoding ends at the end-of-block code or at the
// first damaged row (nothing after it can be placed), the rest left white.
class TCCITTFax4Decoder : public TCCITTDecoder {
public:
  using TCCITTDecoder::TCCITTDecoder;

private:
  void DecodeRows(TBitReader& Bits) override;
};
