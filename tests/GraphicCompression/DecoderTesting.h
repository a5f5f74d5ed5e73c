// Shared by the decoder tests: one Decode call over buffers of exact sizes, so
// that the address sanitizer catches any read or write outside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "GraphicCompression/Decoder.h"

using TBytes = std::vector<std::uint8_t>;
using TMaker = std::unique_ptr<TDecoder> (*)();

template <class T, auto... Args>
std::unique_ptr<TDecoder> Make() {
  return std::make_unique<T>(Args...);
}

inline constexpr std::uint8_t Untouched = 0xEE;  // what the output holds before decoding

struct TDecodeResult {
  TBytes Output;
  std::ptrdiff_t Advance;  // how far InCursor moved
  bool OutCursorMoved;
};

inline TDecodeResult DecodeOnce(TDecoder& Decoder, const TBytes& Input, std::int32_t InCount, std::int32_t OutCount,
                                std::size_t OutBytes) {
  TBytes Output(OutBytes, Untouched);
  const std::uint8_t* InCursor = Input.data();
  std::uint8_t* OutCursor = Output.data();
  Decoder.Decode(InCursor, OutCursor, InCount, OutCount);
  return {Output, InCursor - Input.data(), OutCursor != Output.data()};
}
