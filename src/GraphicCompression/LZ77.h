// Deflate (zlib format) decoding for the PNG, TIFF and Paint Shop Pro
// readers: through ISA-L's inflater where the library was built with it
// (several times faster, the same bytes out), zlib's otherwise.
#pragma once

#include <cstddef>
#include <memory>

#include <zlib.h>

#include "GraphicCompression/Decoder.h"

class TLZ77Decoder : public TDecoder {
public:
  // FlushKind is handed to every inflate call (1, partial flush, for PNG and
  // TIFF; 4, finish, for Paint Shop Pro). With ResetEachCall every Decode
  // starts a new zlib stream (one TIFF strip each); without it the calls
  // continue one stream, block after block of packed data (PNG chunks).
  TLZ77Decoder(std::int32_t FlushKind, bool ResetEachCall);
  // A copy goes on with the stream from where Other stands, on its own: fed
  // the same bytes, both give the same bytes. Readers that need the planes
  // of one stream side by side copy the inflater where each plane starts.
  TLZ77Decoder(const TLZ77Decoder& Other);
  TLZ77Decoder& operator=(const TLZ77Decoder&) = delete;
  // Ends the inflater when DecodeEnd was not called.
  ~TLZ77Decoder() override;

  // Inflates from InCursor (InCount bytes) into OutCursor (OutCount bytes)
  // until the output is complete, the input is used up, the stream ends or
  // fails; both cursors then point after the bytes consumed and produced.
  // A stream error is passed over when zlib can resynchronise on a later
  // flush point (ISA-L's inflater cannot: the error ends the stream); when
  // it cannot, the call returns with both cursors unchanged. On a stream
  // that already ended or failed (and is not reset each call) Decode does
  // nothing.
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;
  // Both raise EGraphicCompression with gesLZ77Error when zlib fails.
  void DecodeInit() override;
  void DecodeEnd() override;

  // What the last Decode left: packed bytes not consumed, output bytes lacking.
  std::uint32_t GetAvailableInput() const;
  std::uint32_t GetAvailableOutput() const;
  // Once the stream has ended: the bytes consumed past its end, where data
  // that follow it start (ISA-L reads its input ahead; zlib stops at the end).
  std::uint32_t GetBytesPastEnd() const;

  // The last result of the inflater: Z_OK (0) with output lacking means the
  // input ran out, Z_STREAM_END (1) the end of the stream, anything else an
  // error of the stream. A call that could make no progress at all (zlib's
  // Z_BUF_ERROR) counts as Z_OK: the input ran out, the stream is sound.
  std::int32_t FInflateResult = Z_OK;

protected:
  z_stream FZStream{};

private:
  struct TFastInflater;
  void DecodeWithZlib(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                      std::int32_t OutCount);

  std::int32_t FFlushKind;
  bool FResetEachCall;
  bool FStreamOpen = false;  // between a successful DecodeInit and DecodeEnd
  std::unique_ptr<TFastInflater> FFast;  // null without ISA-L
};

// The CRC-32 of PNG chunks and gzip (zlib's crc32) of Count bytes at Data,
// continuing from CRC (0 to start); with ISA-L, its folded one.
std::uint32_t UpdateCRC32(std::uint32_t CRC, const std::uint8_t* Data, std::size_t Count);
