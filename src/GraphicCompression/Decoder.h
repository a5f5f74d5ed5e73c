// The one interface through which readers decompress packed bytes, and the
// exception decoders raise.
//
// Calling protocol: create the decoder for one load, DecodeInit, any number of
// Decode calls (one row, strip or channel each), DecodeEnd, destroy. The caller
// owns both buffers; a decoder never allocates them, never grows them, and
// never reads or writes outside the counts it is given. A negative count makes
// Decode do nothing. Run-length decoders raise nothing (bad data gives bad
// pixels inside the buffers) and keep no state between calls, but for the
// Targa and PCX ones, whose packets may run on from one row into the next,
// and the streaming PackBits of TIFF strips.
//
// What each decoder of this unit consumes and writes, and how it moves the
// caller's cursors (OutCursor is never moved by the run-length decoders):
//
//   TTargaRLEDecoder(PixelDepth)  TargaRLE.h
//     OutCount in pixels of (PixelDepth + 1) / 8 bytes; stops after OutCount
//     pixels or before a packet that does not lie whole inside InCount
//     bytes. A packet crossing the OutCount limit is finished by the next
//     call (DecodeInit forgets it). InCursor ends just after the last packet
//     read, or on the first pixel of a cut copy packet not yet written;
//     OutCursor unchanged. The only encoder: Encode writes at most
//     Count * (s + 1) bytes for s-byte pixels.
//   TPackbitsRLEDecoder(Streaming)  RunLength.h
//     OutCount bytes; stops when they are written or InCount bytes consumed.
//     Both cursors unchanged. Streaming: the calls after DecodeInit go on
//     with one stream, packets cut by either end finished by the next call;
//     both cursors end after the bytes consumed and written.
//   TPCXRLEDecoder  RunLength.h
//     OutCount bytes, InCount bytes; InCursor ends after the bytes consumed;
//     a run cut at OutCount is finished by the next call (DecodeInit
//     forgets it). OutCursor unchanged; Written() gives the bytes written.
//   TSGIRLEDecoder(SampleWidth)  RunLength.h
//     One row: stops at the zero header, after OutCount samples (bytes, or
//     16-bit samples kept in file order when SampleWidth is not 8) or at
//     InCount bytes. Both cursors unchanged.
//   TCUTRLEDecoder  RunLength.h
//     One row: skips the row's 2-byte count, then reads packets up to the zero
//     header even after OutCount bytes are written, so that InCursor ends just
//     after that zero, where the next row begins; when InCount bytes run out
//     first, InCursor ends at InCursor + InCount. Callers pass the bytes left in
//     their buffer as InCount. OutCursor unchanged.
//   TPSPRLEDecoder  RunLength.h
//     OutCount bytes from InCount bytes; InCursor ends after the bytes
//     consumed; a packet cut at either end is finished by the next call
//     (DecodeInit forgets it), but a run whose value byte is missing, which
//     is left unread. OutCursor unchanged; Written() gives the bytes written.
//   TRLADecoder  RunLength.h
//     OutCount bytes from InCount bytes; both cursors unchanged.
//   TLZ77Decoder(FlushKind, ResetEachCall)  LZ77.h
//     zlib's inflater: InCursor and OutCursor end after the bytes consumed and
//     produced, unless the call returned on a stream error it could not skip
//     or on an ended stream (then both unchanged). Results in FInflateResult,
//     GetAvailableInput and GetAvailableOutput. DecodeInit starts a new
//     stream (a TIFF strip each, without ResetEachCall).
//   TCCITTMHDecoder, TCCITTFax3Decoder, TCCITTFax4Decoder  CCITT.h
//     One strip: OutCount bytes of rows of (RowPixels + 7) div 8 bytes,
//     cleared first; stops when they are full or the InCount bytes run out.
//     Both cursors unchanged; nothing raised.
//   TTIFFLZWDecoder(Streaming)  LZW.h
//     One strip: at most OutCount bytes from InCount bytes; stops at
//     EndOfInformation or a code the table cannot hold. Both cursors
//     unchanged; raises only for the old bit-reversed form. Streaming: the
//     calls after DecodeInit go on with one strip, its input as it comes (a
//     call with InCount 0 ends it); both cursors end after the bytes
//     consumed and written.
//   TThunderDecoder(RowWidth)  Thunder.h
//     Rows of (RowWidth + 1) div 2 bytes into OutCount bytes while codes
//     remain in InCount bytes. Both cursors unchanged; nothing raised.
//   TTIFFJPEGDecoder(Fields, Streaming)  TIFFJPEG.h
//     One strip, one JPEG datastream of InCount bytes, into rows of the
//     fields' LineBytes within OutCount bytes. Both cursors unchanged; raises
//     on a strip that does not match the fields and on libjpeg's fatal errors.
//     Streaming: the first call after DecodeInit takes the datastream, which
//     the caller keeps, and each call writes the next rows; InCursor ends
//     after the datastream, OutCursor after the rows written.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"

class EGraphicCompression : public Exception {
public:
  using Exception::Exception;
};

[[noreturn]] void RaiseCompressionError(const std::string& Message);

class TDecoder {
public:
  TDecoder() = default;
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;
  virtual ~TDecoder() = default;

  // Reads packed bytes at InCursor (at most InCount) and writes at OutCursor
  // (at most OutCount units); whether the cursors move depends on the decoder.
  virtual void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                      std::int32_t OutCount) = 0;
  virtual void DecodeEnd() {}
  virtual void DecodeInit() {}
  // Packs Count pixels of InBuffer into OutBuffer. Decoders that cannot encode
  // write nothing and give WrittenCount 0.
  virtual void Encode(const std::uint8_t* InBuffer, std::uint8_t* OutBuffer, std::uint32_t Count,
                      std::uint32_t& WrittenCount);
  virtual void EncodeInit() {}
  virtual void EncodeEnd() {}
};
