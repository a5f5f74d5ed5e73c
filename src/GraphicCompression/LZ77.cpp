#include "GraphicCompression/LZ77.h"

#include <algorithm>

#include "GraphicStrings.h"

#ifdef PERLINDRE_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

// ISA-L's state for one zlib stream, which it checks (header and Adler-32)
// as zlib does.
struct TLZ77Decoder::TFastInflater {
  inflate_state State;

  void Reset() {
    isal_inflate_init(&State);
    State.crc_flag = ISAL_ZLIB;
  }
};
#else
struct TLZ77Decoder::TFastInflater {};
#endif

TLZ77Decoder::TLZ77Decoder(std::int32_t FlushKind, bool ResetEachCall)
    : FFlushKind(FlushKind), FResetEachCall(ResetEachCall) {}

TLZ77Decoder::TLZ77Decoder(const TLZ77Decoder& Other)
    : TDecoder(), FInflateResult(Other.FInflateResult), FFlushKind(Other.FFlushKind), FResetEachCall(Other.FResetEachCall) {
  if (Other.FStreamOpen) {
    if (inflateCopy(&FZStream, const_cast<z_stream*>(&Other.FZStream)) != Z_OK) RaiseCompressionError(gesLZ77Error);
    FStreamOpen = true;
  }
  if (Other.FFast) FFast = std::make_unique<TFastInflater>(*Other.FFast);  // ISA-L's state holds no pointer of its own
}

TLZ77Decoder::~TLZ77Decoder() {
  if (FStreamOpen) inflateEnd(&FZStream);
}

// zlib's stream is opened either way: it carries the decoder's state checks
// (ended twice, never opened) and its allocation failures.
void TLZ77Decoder::DecodeInit() {
  // A second initialisation restarts the stream (a TIFF chunk each),
  // keeping what the inflater allocated.
  if (FStreamOpen) {
    if (inflateReset(&FZStream) != Z_OK) RaiseCompressionError(gesLZ77Error);
  } else {
    if (inflateInit(&FZStream) < 0) RaiseCompressionError(gesLZ77Error);
    FStreamOpen = true;
  }
  FInflateResult = Z_OK;
#ifdef PERLINDRE_HAVE_ISAL
  if (!FFast) FFast = std::make_unique<TFastInflater>();
  FFast->Reset();
#endif
}

void TLZ77Decoder::DecodeEnd() {
  FStreamOpen = false;
  FFast.reset();
  if (inflateEnd(&FZStream) < 0) RaiseCompressionError(gesLZ77Error);
}

std::uint32_t TLZ77Decoder::GetAvailableInput() const {
#ifdef PERLINDRE_HAVE_ISAL
  if (FFast) return FFast->State.avail_in;
#endif
  return FZStream.avail_in;
}

std::uint32_t TLZ77Decoder::GetAvailableOutput() const {
#ifdef PERLINDRE_HAVE_ISAL
  if (FFast) return FFast->State.avail_out;
#endif
  return FZStream.avail_out;
}

std::uint32_t TLZ77Decoder::GetBytesPastEnd() const {
#ifdef PERLINDRE_HAVE_ISAL
  if (FFast && FFast->State.block_state == ISAL_BLOCK_FINISH) return static_cast<std::uint32_t>(FFast->State.read_in_length / 8);
#endif
  return 0;
}

void TLZ77Decoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                          std::int32_t OutCount) {
  if (InCount < 0 || OutCount < 0) return;
#ifdef PERLINDRE_HAVE_ISAL
  if (FFast && FStreamOpen) {
    inflate_state& S = FFast->State;
    if (FResetEachCall) {
      FFast->Reset();
      FInflateResult = Z_OK;
    }
    S.next_in = const_cast<std::uint8_t*>(InCursor);  // never written through
    S.avail_in = static_cast<std::uint32_t>(InCount);
    if (FInflateResult != Z_OK) return;
    S.next_out = OutCursor;
    S.avail_out = static_cast<std::uint32_t>(OutCount);
    for (;;) {
      const std::uint32_t InBefore = S.avail_in, OutBefore = S.avail_out;
      const int Result = isal_inflate(&S);
      if (Result == ISAL_NEED_DICT) {
        FInflateResult = Z_NEED_DICT;
        break;
      }
      // ISA-L looks past the last byte asked for (the end of the stream, its
      // check) where zlib stops: a fault there counts when more is asked.
      if (Result < 0 && S.avail_out == 0) break;
      if (Result < 0) {  // no resynchronisation: the stream ends here, the cursors stay
        FInflateResult = Z_DATA_ERROR;
        return;
      }
      if (S.block_state == ISAL_BLOCK_FINISH) {
        FInflateResult = Z_STREAM_END;
        break;
      }
      // A full output may still take the end of the stream (no bytes out).
      if (S.avail_in == InBefore && S.avail_out == OutBefore) break;
    }
    InCursor = S.next_in;
    OutCursor = S.next_out;
    return;
  }
#endif
  DecodeWithZlib(InCursor, OutCursor, InCount, OutCount);
}

void TLZ77Decoder::DecodeWithZlib(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                                  std::int32_t OutCount) {
  FZStream.next_in = const_cast<Bytef*>(InCursor);  // zlib never writes through next_in
  FZStream.avail_in = static_cast<uInt>(InCount);
  if (FResetEachCall) FInflateResult = inflateReset(&FZStream);
  if (FInflateResult != Z_OK) return;
  FZStream.next_out = OutCursor;
  FZStream.avail_out = static_cast<uInt>(OutCount);
  do {
    FInflateResult = inflate(&FZStream, FFlushKind);
    if (FInflateResult == Z_BUF_ERROR) {
      FInflateResult = Z_OK;
      break;
    }
    if (FInflateResult == Z_DATA_ERROR) {
      if (inflateSync(&FZStream) != Z_OK) return;
    } else if (FInflateResult != Z_OK) {
      break;
    }
  } while (FZStream.avail_out > 0 && FZStream.avail_in > 0);
  InCursor = FZStream.next_in;
  OutCursor = FZStream.next_out;
}

std::uint32_t UpdateCRC32(std::uint32_t CRC, const std::uint8_t* Data, std::size_t Count) {
  if (Count == 0) return CRC;  // zlib gives 0 for a null buffer
#ifdef PERLINDRE_HAVE_ISAL
  return crc32_gzip_refl(CRC, Data, Count);
#else
  while (Count > 0) {  // zlib's length is 32 bits wide
    const auto Part = static_cast<uInt>(std::min<std::size_t>(Count, 1u << 30));
    CRC = static_cast<std::uint32_t>(crc32(CRC, Data, Part));
    Data += Part;
    Count -= Part;
  }
  return CRC;
#endif
}
