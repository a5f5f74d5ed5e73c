/*
 * Packs and unpacks Targa run-length packets for pixels of one to four bytes. Decode walks the
 * packets through a TPacketCursor, while FCut keeps what is left of a packet that the output limit
 * cut, so that consecutive calls on one decoder yield consecutive rows. DecodeInit or
 * DropCutPacket clears that remainder before unrelated data. Encode keeps no state between calls:
 * it picks the EncodePixels instance for the pixel size, which alternates between raw packets and
 * runs.
 */
#include "GraphicCompression/TargaRLE.h"

#include <algorithm>
#include <cstring>

#include "GraphicCompression/PacketCursor.h"

namespace {

// The header's low seven bits hold the count less one, so 0..127 stand for 1..128 pixels.
constexpr std::size_t MaxPacketPixels = 128;

// Whole bytes per pixel: 15 gives 16 / 8 = 2, and 24 gives 25 / 8 = 3 by integer division. 0 marks
// an unsupported depth, which the callers test for or fall through on.
std::size_t PixelSizeOf(std::uint32_t PixelDepth) {
  switch (PixelDepth) {
    case 8:
    case 15:
    case 16:
    case 24:
    case 32: return (PixelDepth + 1) / 8;
    default: return 0;
  }
}

// Pixels are compared with a size known at compile time, which keeps the
// comparison inline.
template <std::size_t S>
std::size_t EncodePixels(const std::uint8_t* In, std::uint8_t* Out, std::size_t Count) {
  auto Equal = [In](std::size_t A, std::size_t B) { return std::memcmp(In + A * S, In + B * S, S) == 0; };
  std::uint8_t* Start = Out;
  for (std::size_t Pos = 0; Pos < Count;) {
    std::size_t Left = Count - Pos;
    // Stays 1 when a single pixel is left: it has no neighbour to compare with and goes out as a
    // raw packet.
    std::size_t Distinct = 1;
    if (Left > 1) {
      // Left - 1 keeps the neighbour at Pos + Distinct + 1 inside the input.
      std::size_t Limit = std::min(Left - 1, MaxPacketPixels);
      Distinct = 0;
      while (Distinct < Limit && !Equal(Pos + Distinct, Pos + Distinct + 1)) ++Distinct;
    }
    // Pixels A B C C C: A and B differ from their successors, so Distinct is 2 and the packet is
    // 0x01 A B. The next round finds Distinct 0 and writes the run 0x82 C.
    if (Distinct > 0) {
      *Out++ = static_cast<std::uint8_t>(Distinct - 1);
      std::memcpy(Out, In + Pos * S, Distinct * S);
      Out += Distinct * S;
      Pos += Distinct;
    } else {
      // The current pixel equals the next one: a run of at least two.
      std::size_t Limit = std::min(Left, MaxPacketPixels);
      std::size_t Same = 2;
      while (Same < Limit && Equal(Pos + Same, Pos)) ++Same;
      *Out++ = static_cast<std::uint8_t>((Same - 1) | 0x80);
      std::memcpy(Out, In + Pos * S, S);
      Out += S;
      Pos += Same;
    }
  }
  return static_cast<std::size_t>(Out - Start);
}

}  // namespace

TTargaRLEDecoder::TTargaRLEDecoder(std::uint32_t PixelDepth) : FPixelDepth(PixelDepth) {}

void TTargaRLEDecoder::DecodeInit() { FCut.Clear(); }

std::size_t TTargaRLEDecoder::DropCutPacket() {
  // Taken before Clear, which forgets the packet being measured.
  const std::size_t Unread = FCut.InputLeft(PixelSizeOf(FPixelDepth));
  FCut.Clear();
  return Unread;
}

void TTargaRLEDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                              std::int32_t OutCount) {
  // Reset first, so that a call that returns early reports no pixels.
  FWritten = 0;
  std::size_t PixelSize = PixelSizeOf(FPixelDepth);
  if (PixelSize == 0) return;
  if (InCount < 0 || OutCount < 0) return;
  TPacketCursor Cursor(InCursor, InCount, OutCursor, OutCount, PixelSize);
  // The rest of a packet cut by the previous call comes first; the next unread byte is a header
  // only after that.
  FCut.Resume(Cursor);
  while (!Cursor.OutputFull() && Cursor.InputLeft() > 0) {
    std::uint8_t Header = Cursor.PeekByte();
    std::size_t Pixels = (Header & 0x7Fu) + 1;
    // A packet of four 24-bit pixels needs 1 + 4 * 3 = 13 input bytes when raw but 1 + 3 = 4 as a
    // run.
    bool IsRun = (Header & 0x80) != 0;
    // A packet cut short by the end of the input is left unread, so that the
    // cursor stays on a packet boundary.
    if (Cursor.InputLeft() < 1 + (IsRun ? 1 : Pixels) * PixelSize) break;
    Cursor.Skip(1);
    if (IsRun)
      FCut.Run(Cursor, Pixels);
    else
      FCut.Copy(Cursor, Pixels);
  }
  InCursor = Cursor.Input();
  FWritten = static_cast<std::size_t>(Cursor.Output() - OutCursor) / PixelSize;
}

void TTargaRLEDecoder::Encode(const std::uint8_t* InBuffer, std::uint8_t* OutBuffer, std::uint32_t Count,
                              std::uint32_t& WrittenCount) {
  std::size_t Written = 0;
  // Depths 15 and 16 share the two-byte case; an unsupported depth matches none and leaves Written
  // at 0.
  switch (PixelSizeOf(FPixelDepth)) {
    case 1: Written = EncodePixels<1>(InBuffer, OutBuffer, Count); break;
    case 2: Written = EncodePixels<2>(InBuffer, OutBuffer, Count); break;
    case 3: Written = EncodePixels<3>(InBuffer, OutBuffer, Count); break;
    case 4: Written = EncodePixels<4>(InBuffer, OutBuffer, Count); break;
  }
  WrittenCount = static_cast<std::uint32_t>(Written);
}
