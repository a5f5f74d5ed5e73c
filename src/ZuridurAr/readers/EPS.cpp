/*
 * Finds the TIFF preview inside an EPS file through a 30-byte binary header and leaves the
 * decoding to the parent class. The probe only peeks at the header, while ReadImageProperties
 * moves the stream to the preview before the parent reads on.
 */
#include "ZuridurAr/readers/EPS.h"

#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TEPSGraphic)

namespace {

constexpr const char* FormatName = "EPS";
constexpr std::size_t HeaderSize = 30;
constexpr std::uint32_t Magic = 0xC6D3D0C5;
constexpr std::size_t TIFFOffsetAt = 20, TIFFLengthAt = 24;

}  // namespace

TEPSGraphic::TEPSGraphic() : TTIFFGraphic(FormatName) {}

bool TEPSGraphic::CanLoad(TStream& Stream) {
  std::uint8_t Header[HeaderSize];
  if (!PeekBytes(Stream, Header, HeaderSize)) return false;
  // Taken as signed, so an offset or length of 0x80000000 or more turns negative and fails the
  // test below.
  const auto Offset = static_cast<std::int32_t>(GetUInt32LE(Header + TIFFOffsetAt));
  const auto Length = static_cast<std::int32_t>(GetUInt32LE(Header + TIFFLengthAt));
  // A preview may start right after the header, as most writers place it.
  return GetUInt32LE(Header) == Magic && std::int64_t(HeaderSize) <= Offset && Length > 0;
}

bool TEPSGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  const std::int64_t Start = Stream.Position();
  std::uint8_t Header[HeaderSize];
  Stream.ReadBuffer(Header, HeaderSize);
  if (GetUInt32LE(Header) != Magic) return false;
  // Counted from the header's first byte, not the stream's; the sum is made in 64 bits, so a large
  // offset cannot wrap.
  const std::uint32_t Offset = GetUInt32LE(Header + TIFFOffsetAt);
  // The preview lies behind the header, inside the file.
  if (Offset < HeaderSize || Start + std::int64_t(Offset) >= Stream.Size()) return false;
  Stream.SetPosition(Start + Offset);
  return TTIFFGraphic::ReadImageProperties(Stream, FrameNumber);
}
