// Targa run-length packets, decoded for the Targa reader and encoded for its
// writer. A packet is a header byte h and n = (h & 127) + 1 pixels: with bit 7
// set one pixel value to repeat n times, else n pixel values to copy.
#pragma once

#include "GraphicCompression/Decoder.h"
#include "GraphicCompression/PacketCursor.h"

class TTargaRLEDecoder : public TDecoder {
public:
  // PixelDepth 8, 15, 16, 24 or 32 bits: pixels of 1, 2, 2, 3 or 4 bytes. Any
  // other depth decodes and encodes nothing.
  explicit TTargaRLEDecoder(std::uint32_t PixelDepth);

  // OutCount counts pixels. Reads packets until OutCount pixels are written
  // or until the next packet does not lie whole inside the InCount bytes. A
  // packet crossing the OutCount limit runs on into the next call (a packet
  // may run on from one row into the next): a run is remembered, a copy
  // leaves InCursor on its first pixel not written. Otherwise InCursor ends
  // just after the last packet read; OutCursor does not move.
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;
  // Forgets a packet cut by the last call.
  void DecodeInit() override;
  // Forgets a packet cut by the last call and gives the bytes of its pixels
  // still in the input, which no row will take.
  std::size_t DropCutPacket();
  // Pixels the last Decode wrote (from OutCursor on).
  std::size_t PixelsWritten() const { return FWritten; }

  // Packs Count pixels into OutBuffer, which must hold Count * (s + 1) bytes
  // for s-byte pixels; WrittenCount gives the bytes written. Each packet is
  // either a raw packet of the pixels before the next pair of equal
  // neighbours (all remaining but the last when no pair comes) or a run of
  // equal pixels, both at most 128 pixels long.
  void Encode(const std::uint8_t* InBuffer, std::uint8_t* OutBuffer, std::uint32_t Count,
              std::uint32_t& WrittenCount) override;

private:
  std::uint32_t FPixelDepth;
  TCutPacket FCut;
  std::size_t FWritten = 0;
};
