#include "GraphicCompression/RunLength.h"

#include "GraphicCompression/PacketCursor.h"

void TPackbitsRLEDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                                 std::int32_t OutCount) {
  TPacketCursor Cursor(InCursor, InCount, OutCursor, OutCount, 1);
  while (!Cursor.OutputFull() && Cursor.InputLeft() > 0) {
    auto Header = static_cast<std::int8_t>(Cursor.ReadByte());
    if (Header >= 0)
      Cursor.Copy(Header + 1);
    else if (Header != -128)
      Cursor.Run(1 - Header);
  }
}

void TPCXRLEDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                            std::int32_t OutCount) {
  if (InCount < 0 || OutCount < 0) return;
  TPacketCursor Cursor(InCursor, InCount, OutCursor, OutCount, 1);
  FCut.Resume(Cursor);
  while (!Cursor.OutputFull() && Cursor.InputLeft() > 0) {
    if ((Cursor.PeekByte() & 0xC0) == 0xC0)
      FCut.Run(Cursor, Cursor.ReadByte() & 0x3Fu);
    else
      Cursor.CopyUpToCountByte();  // data bytes, up to the next header
  }
  InCursor = Cursor.Input();
}

void TPCXRLEDecoder::DecodeInit() { FCut.Clear(); }

TSGIRLEDecoder::TSGIRLEDecoder(std::uint8_t SampleWidth) : FSampleWidth(SampleWidth) {}

void TSGIRLEDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                            std::int32_t OutCount) {
  std::size_t SampleSize = FSampleWidth == 8 ? 1 : 2;
  TPacketCursor Cursor(InCursor, InCount, OutCursor, OutCount, SampleSize);
  while (!Cursor.OutputFull() && Cursor.InputLeft() >= SampleSize) {
    // Of a 16-bit header only the low byte, stored second, carries the packet.
    if (SampleSize == 2) Cursor.Skip(1);
    std::uint8_t Header = Cursor.ReadByte();
    std::size_t Count = Header & 0x7Fu;
    if (Count == 0) break;
    if (Header & 0x80)
      Cursor.Copy(Count);
    else
      Cursor.Run(Count);
  }
}

void TCUTRLEDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                            std::int32_t OutCount) {
  if (InCount < 0 || OutCount < 0) return;
  TPacketCursor Cursor(InCursor, InCount, OutCursor, OutCount, 1);
  Cursor.Skip(2);
  while (Cursor.InputLeft() > 0) {
    std::uint8_t Header = Cursor.ReadByte();
    std::size_t Count = Header & 0x7Fu;
    if (Header == 0) break;
    if (Header & 0x80)
      Cursor.Run(Count);
    else
      Cursor.Copy(Count);
  }
  InCursor = Cursor.Input();
}

void TPSPRLEDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                            std::int32_t OutCount) {
  TPacketCursor Cursor(InCursor, InCount, OutCursor, OutCount, 1);
  while (!Cursor.OutputFull() && Cursor.InputLeft() > 0) {
    std::uint8_t Header = Cursor.ReadByte();
    if (Header >= 128)
      Cursor.Run(Header - 128u);
    else
      Cursor.Copy(Header);
  }
}

void TRLADecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                         std::int32_t OutCount) {
  TPacketCursor Cursor(InCursor, InCount, OutCursor, OutCount, 1);
  while (!Cursor.OutputFull() && Cursor.InputLeft() > 0) {
    auto Header = static_cast<std::int8_t>(Cursor.ReadByte());
    if (Header >= 0)
      Cursor.Run(Header + 1u);
    else
      Cursor.Copy(static_cast<std::size_t>(-Header));
  }
}
