/*
 * Throws the decoders' common exception and supplies the fallback Encode, which leaves the output
 * buffer untouched.
 */
#include "GraphicCompression/Decoder.h"

void RaiseCompressionError(const std::string& Message) { throw EGraphicCompression(Message); }

void TDecoder::Encode(const std::uint8_t*, std::uint8_t*, std::uint32_t, std::uint32_t& WrittenCount) {
  WrittenCount = 0;
}
