// The byte-oriented run-length schemes of PackBits (TIFF, Photoshop), PCX,
// SGI, Dr. Halo CUT, Paint Shop Pro and Alias/Wavefront RLA. h is a packet's
// header byte. None writes beyond OutCount units or reads beyond InCount
// bytes; only the CUT and PCX decoders (and PackBits streaming) move
// InCursor, and only PackBits streaming moves OutCursor.
#pragma once

#include "GraphicCompression/Decoder.h"
#include "GraphicCompression/PacketCursor.h"

// h as signed: 0..127 copy h + 1 bytes; -1..-127 repeat the next byte 1 - h
// times; -128 is no operation. Ends at OutCount bytes or InCount bytes.
// Streaming, each call goes on with the data of the calls before it
// (DecodeInit starts afresh): a packet that either end cuts short is
// finished by the next call, and both cursors move past what was consumed
// and written.
class TPackbitsRLEDecoder : public TDecoder {
public:
  explicit TPackbitsRLEDecoder(bool Streaming = false) : FStreaming(Streaming) {}
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;
  void DecodeInit() override { FCopyLeft = FRunLeft = 0; }

private:
  bool FStreaming;
  std::size_t FCopyLeft = 0, FRunLeft = 0;  // of a packet cut short
  bool FRunValueRead = false;
  std::uint8_t FRunValue = 0;
};

// h of 192..255 repeats the next byte h & 63 times (0..63); any other h is
// itself one data byte. Ends at OutCount bytes or InCount bytes, with
// InCursor after the bytes consumed; a run that OutCount cuts short runs on
// into the next call, as runs of some writers run on into the next row.
class TPCXRLEDecoder : public TDecoder {
public:
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;
  // Forgets a run cut by the last call.
  void DecodeInit() override;
  // Bytes the last Decode wrote: fewer than its OutCount when the data ran out.
  std::size_t Written() const { return FWritten; }

private:
  std::size_t FWritten = 0;
  std::size_t FRunLeft = 0;  // bytes of a cut run not yet written
  std::uint8_t FRunValue = 0;
};

// One row. n = h & 127; n = 0 ends the row; bit 7 set copies n samples, clear
// repeats the next sample n times. With SampleWidth 8 samples are bytes and h
// a byte; with any other width samples are 16-bit values kept as stored
// (big-endian) and h is a big-endian 16-bit word. OutCount counts samples.
class TSGIRLEDecoder : public TDecoder {
public:
  explicit TSGIRLEDecoder(std::uint8_t SampleWidth);
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;

private:
  std::uint8_t FSampleWidth;
};

// One row: a 2-byte byte count (passed over), then packets up to a zero h.
// n = h & 127; bit 7 set repeats the next byte n times, clear copies n bytes.
// Packets after the OutCount bytes are read but not written, so InCursor ends
// just after the row's zero header, or at InCursor + InCount when the input
// ends first.
class TCUTRLEDecoder : public TDecoder {
public:
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;
};

// h of 128..255 repeats the next byte h - 128 times (h = 128 consumes the
// byte and writes nothing); h of 0..127 copies h bytes. Ends at OutCount
// bytes or InCount bytes, with InCursor after the bytes consumed. A channel's
// packets run on from one row into the next and its data are read a window
// at a time: a packet that either end cuts short goes on in the next call,
// but a run whose value is not in the input yet is left unread.
class TPSPRLEDecoder : public TDecoder {
public:
  TPSPRLEDecoder() = default;
  // A copy goes on with the packet Other was cut in.
  TPSPRLEDecoder(const TPSPRLEDecoder& Other)
      : TDecoder(), FWritten(Other.FWritten), FLeft(Other.FLeft), FIsRun(Other.FIsRun), FValue(Other.FValue) {}
  TPSPRLEDecoder& operator=(const TPSPRLEDecoder&) = delete;
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;
  // Forgets a packet cut by the last call.
  void DecodeInit() override;
  // Bytes the last Decode wrote.
  std::size_t Written() const { return FWritten; }

private:
  std::size_t FWritten = 0;
  std::size_t FLeft = 0;  // bytes of a cut packet not yet written
  bool FIsRun = false;
  std::uint8_t FValue = 0;
};

// h as signed: 0..127 repeats the next byte h + 1 times; -1..-128 copies -h
// bytes. Ends at InCount bytes or OutCount bytes.
class TRLADecoder : public TDecoder {
public:
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;
};
