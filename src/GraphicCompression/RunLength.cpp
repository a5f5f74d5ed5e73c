#include "GraphicCompression/RunLength.h"

#include <algorithm>
#include <cstring>

#include "GraphicCompression/PacketCursor.h"

void TPackbitsRLEDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                                 std::int32_t OutCount) {
  if (FStreaming) {
    if (InCount < 0 || OutCount < 0) return;
    const std::uint8_t* In = InCursor;
    const std::uint8_t* const InEnd = In + InCount;
    std::uint8_t* Out = OutCursor;
    std::uint8_t* const OutEnd = Out + OutCount;
    for (;;) {
      if (FCopyLeft > 0) {
        const std::size_t Count = std::min({FCopyLeft, std::size_t(InEnd - In), std::size_t(OutEnd - Out)});
        std::memcpy(Out, In, Count);
        In += Count;
        Out += Count;
        FCopyLeft -= Count;
        if (FCopyLeft > 0) break;
      }
      if (FRunLeft > 0) {
        if (!FRunValueRead) {
          if (In == InEnd) break;
          FRunValue = *In++;
          FRunValueRead = true;
        }
        const std::size_t Count = std::min(FRunLeft, std::size_t(OutEnd - Out));
        std::memset(Out, FRunValue, Count);
        Out += Count;
        FRunLeft -= Count;
        if (FRunLeft > 0) break;
      }
      if (Out == OutEnd || In == InEnd) break;
      const auto Header = static_cast<std::int8_t>(*In++);
      if (Header >= 0) {
        FCopyLeft = std::size_t(Header) + 1;
      } else if (Header != -128) {
        FRunLeft = std::size_t(1 - Header);
        FRunValueRead = false;
      }
    }
    InCursor = In;
    OutCursor = Out;
    return;
  }
  TPacketCursor Cursor(InCursor, InCount, OutCursor, OutCount, 1);
  while (!Cursor.OutputFull() && Cursor.InputLeft() > 0) {
    auto Header = static_cast<std::int8_t>(Cursor.ReadByte());
    if (Header >= 0)
      Cursor.Copy(Header + 1);
    else if (Header != -128)
      Cursor.Run(1 - Header);
  }
}

namespace {

// Count copies of Value, stored with a few word writes and none outside the
// Count bytes: most PCX runs are of one to three bytes, and a call to memset
// for each would cost more than the run.
void FillBytes(std::uint8_t* Target, std::uint8_t Value, std::size_t Count) {
  if (Count >= 8) {
    const std::uint64_t Word = Value * 0x0101010101010101u;
    for (std::size_t I = 0; I + 8 < Count; I += 8) std::memcpy(Target + I, &Word, 8);
    std::memcpy(Target + Count - 8, &Word, 8);  // the tail, overlapping
  } else if (Count >= 4) {
    const std::uint32_t Word = Value * 0x01010101u;
    std::memcpy(Target, &Word, 4);
    std::memcpy(Target + Count - 4, &Word, 4);
  } else if (Count >= 2) {
    const auto Word = static_cast<std::uint16_t>(Value * 0x0101u);
    std::memcpy(Target, &Word, 2);
    std::memcpy(Target + Count - 2, &Word, 2);
  } else if (Count == 1) {
    *Target = Value;
  }
}

// Yes or No by arithmetic, not a branch that data chosen at random would
// mispredict.
std::uint8_t* Choose(std::uint8_t* Yes, std::uint8_t* No, bool Which) {
  const auto Y = reinterpret_cast<std::uintptr_t>(Yes), N = reinterpret_cast<std::uintptr_t>(No);
  return reinterpret_cast<std::uint8_t*>(N ^ ((Y ^ N) & (0 - static_cast<std::uintptr_t>(Which))));
}

}  // namespace

// Data bytes and runs of one or two bytes alternate at random in the 8-bit
// pictures of most writers: a data byte is taken as a run of one, so that
// the loop branches on the run's length, nearly always one, rather than on
// the kind of packet, and stays here with no call for a packet.
void TPCXRLEDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                            std::int32_t OutCount) {
  FWritten = 0;
  if (InCount < 0 || OutCount < 0) return;
  const std::uint8_t* In = InCursor;
  const std::uint8_t* const InEnd = In + InCount;
  std::uint8_t* Out = OutCursor;
  std::uint8_t* const OutEnd = Out + OutCount;
  if (FRunLeft > 0) {  // a run the last call's end cut short
    const std::size_t Written = std::min(FRunLeft, static_cast<std::size_t>(OutEnd - Out));
    FillBytes(Out, FRunValue, Written);
    Out += Written;
    FRunLeft -= Written;
  }
  while (Out != OutEnd && In != InEnd) {
    // Worked out with arithmetic, not branches: 1 for a count byte (192 and
    // up), else 0, and its mask of all ones or none.
    const std::size_t Byte = *In;
    const std::size_t IsRun = (Byte + 0x40) >> 8;
    const std::size_t RunMask = 0 - IsRun;
    if (InEnd - In <= static_cast<std::ptrdiff_t>(IsRun)) {  // the run's value is missing
      In = InEnd;
      break;
    }
    const std::size_t Count = (Byte & 0x3Fu & RunMask) | (1 & ~RunMask);
    const std::uint8_t Value = In[IsRun];
    In += 1 + IsRun;
    const std::size_t Room = static_cast<std::size_t>(OutEnd - Out);
    if (Count <= 2 && Room >= 2) {
      // None, one or two bytes with no branch on which: a byte not to be
      // written goes to a scratch byte instead.
      std::uint8_t Scratch;
      *Choose(Out, &Scratch, Count >= 1) = Value;
      *Choose(Out + 1, &Scratch, Count == 2) = Value;
      Out += Count;
    } else if (Count <= Room) {
      FillBytes(Out, Value, Count);
      Out += Count;
    } else {  // cut by the output's end: the next call goes on with it
      FillBytes(Out, Value, Room);
      Out = OutEnd;
      FRunLeft = Count - Room;
      FRunValue = Value;
    }
  }
  InCursor = In;
  FWritten = static_cast<std::size_t>(Out - OutCursor);
}

void TPCXRLEDecoder::DecodeInit() { FRunLeft = 0; }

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
  FWritten = 0;
  if (InCount < 0 || OutCount < 0) return;
  TPacketCursor Cursor(InCursor, InCount, OutCursor, OutCount, 1);
  for (;;) {
    if (FLeft > 0) FLeft -= FIsRun ? Cursor.Repeat(&FValue, FLeft) : Cursor.CopySome(FLeft);
    if (FLeft > 0 || Cursor.OutputFull() || Cursor.InputLeft() == 0) break;
    const std::uint8_t Header = Cursor.PeekByte();
    FIsRun = Header >= 128;
    if (FIsRun && Cursor.InputLeft() < 2) break;
    Cursor.Skip(1);
    if (FIsRun) FValue = Cursor.ReadByte();
    FLeft = FIsRun ? Header - 128u : Header;
  }
  InCursor = Cursor.Input();
  FWritten = static_cast<std::size_t>(Cursor.Output() - OutCursor);
}

void TPSPRLEDecoder::DecodeInit() { FLeft = 0; }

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
