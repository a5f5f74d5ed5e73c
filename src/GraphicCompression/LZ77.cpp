#include "GraphicCompression/LZ77.h"

#include "GraphicStrings.h"

TLZ77Decoder::TLZ77Decoder(std::int32_t FlushKind, bool ResetEachCall)
    : FFlushKind(FlushKind), FResetEachCall(ResetEachCall) {}

TLZ77Decoder::~TLZ77Decoder() {
  if (FStreamOpen) inflateEnd(&FZStream);
}

void TLZ77Decoder::DecodeInit() {
  if (FStreamOpen) {  // a second initialisation restarts rather than leaks
    inflateEnd(&FZStream);
    FStreamOpen = false;
  }
  if (inflateInit(&FZStream) < 0) RaiseCompressionError(gesLZ77Error);
  FStreamOpen = true;
}

void TLZ77Decoder::DecodeEnd() {
  FStreamOpen = false;
  if (inflateEnd(&FZStream) < 0) RaiseCompressionError(gesLZ77Error);
}

void TLZ77Decoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                          std::int32_t OutCount) {
  if (InCount < 0 || OutCount < 0) return;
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
