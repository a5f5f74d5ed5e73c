// Reader of the Netpbm portable bitmap, grey map and pixel map formats:
//   P1 (plain) and P4 (raw) bitmaps: one bit per pixel, 1 is black, any width;
//   P2 (plain) and P5 (raw) grey maps, P3 (plain) and P6 (raw) pixel maps
//     (red, green, blue): any maximum sample value from 1 to 65535; raw
//     samples take one byte up to 255 and two big-endian bytes above;
//   comments ("#" to the end of the line) wherever the header allows
//     whitespace, and between the samples of the plain formats.
// Samples are scaled to 0..255 as value x 255 / maximum, rounded to the
// nearest (ties to even); values above the maximum give 255. Only the first
// image of a file is read; PAM (P7) is not.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ZuridurAr/ZuridurAr.h"

class TPPMGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPPMGraphic, TZuridurArGraphic)
public:
  TPPMGraphic();
  // Reads the header from the stream's position and leaves the character
  // reader at the first byte of the raster. False when the magic is not
  // "P1" to "P6" followed by whitespace or a comment.
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;

protected:
  void LoadImage(TStream& Stream) override;
  // The character reader over FSourceStream, with a 4096-byte read-ahead.
  // Reading past the end of the stream raises gesStreamReadError.
  std::uint8_t GetChar();
  // The next byte without taking it, or 0 when the read-ahead is used up.
  std::uint8_t CurrentChar() const;
  // The rest of the current line (ended by LF, CR or CR LF), without the
  // line end and without anything from a "#" on.
  std::string ReadLine();
  // The next decimal number: skips non-digits and comments; the first
  // character after the digits is taken. A number above 32 bits raises
  // gesInvalidImage.
  std::uint32_t GetNumber();

  static constexpr std::uint32_t ReadAheadSize = 4096;
  // The unread bytes are always FReadBuffer[FReadPos .. ReadAheadSize): a
  // short read at the end of the stream is stored at the end of the buffer.
  std::array<std::uint8_t, ReadAheadSize> FReadBuffer;
  std::uint32_t FReadPos = ReadAheadSize;

private:
  bool NextChar(std::uint8_t& C);
  bool Refill();
  void ReadBytes(std::uint8_t* Target, std::size_t Count);
  std::int64_t ReadRows(std::uint8_t* First, std::ptrdiff_t Stride, std::size_t RowBytes, std::int64_t Count);
  std::uint64_t BytesLeft();
  std::uint8_t GetBit();
  void SkipComment();

  char FMagic = 0;               // '1' to '6'
  std::uint32_t FMaxValue = 1;   // the header's maximum sample value
};
