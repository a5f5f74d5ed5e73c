// Targa run-length packets, decoded for the Targa reader and encoded for its
// writer. A packet is a header byte h and n = (h & 127) + 1 pixels: with bit 7
// set one pixel value to repeat n times, else n pixel values to copy.
#pragma once

#include "GraphicCompression/Decoder.h"

class TTargaRLEDecoder : public TDecoder {
public:
  // PixelDepth 8, 15, 16, 24 or 32 bits: pixels of 1, 2, 2, 3 or 4 bytes. Any
  // other depth decodes and encodes nothing.
  explicit TTargaRLEDecoder(std::uint32_t PixelDepth);

  // OutCount counts pixels. Reads packets until OutCount pixels are written
  // (of the packet crossing that limit only the pixels still wanted are
  // written, and the whole packet counts as read) or until the next packet
  // does not lie whole inside the InCount bytes. InCursor ends just after the
  // last packet read, where the next row's packets begin; OutCursor does not
  // move.
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;

  // Packs Count pixels into OutBuffer, which must hold Count * (s + 1) bytes
  // for s-byte pixels; WrittenCount gives the bytes written. Each packet is
  // either a raw packet of the pixels before the next pair of equal
  // neighbours (all remaining but the last when no pair comes) or a run of
  // equal pixels, both at most 128 pixels long.
  void Encode(const std::uint8_t* InBuffer, std::uint8_t* OutBuffer, std::uint32_t Count,
              std::uint32_t& WrittenCount) override;

private:
  std::uint32_t FPixelDepth;
};
