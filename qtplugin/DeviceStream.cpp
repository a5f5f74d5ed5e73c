/*
 * Lets the library's readers pull bytes from a Qt device through a stream that keeps its own
 * position and moves the device only when it reads. A random-access device is wrapped in place. A
 * sequential one is copied into a memory stream, in full for loading or just its first bytes for
 * probing.
 */
#include "DeviceStream.h"

#include <algorithm>
#include <vector>

namespace {
// The library's own stream messages.
constexpr const char* ReadErrorText = "Erreur de lecture du flux.";
constexpr const char* WriteErrorText = "Erreur d'écriture du flux.";
constexpr const char* SeekErrorText = "Position de flux invalide.";
}  // namespace

// A device of 100 bytes standing at 20 gives size 80, stream position 0 being device byte 20. One
// standing past its end gives size 0.
TDeviceStream::TDeviceStream(QIODevice& Device)
    : FDevice(Device), FStart(Device.pos()), FSize(std::max<qint64>(0, Device.size() - FStart)) {}

std::int64_t TDeviceStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition >= Size()) return 0;
  // Qt may move the device between two reads (another handler probing it).
  if (FDevice.pos() != FStart + FPosition && !FDevice.seek(FStart + FPosition)) throw EReadError(ReadErrorText);
  const qint64 Got = FDevice.read(static_cast<char*>(Buffer), Count);
  if (Got < 0) throw EReadError(ReadErrorText);
  FPosition += Got;
  return Got;
}

std::int64_t TDeviceStream::Write(const void*, std::int64_t) { throw EWriteError(WriteErrorText); }

std::int64_t TDeviceStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  const std::int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : Size();
  std::int64_t Result;
  // A failed seek leaves the position as it was. A position past the end is accepted, and Read
  // returns 0 there.
  if (__builtin_add_overflow(Base, Offset, &Result) || Result < 0) throw EStreamError(SeekErrorText);
  FPosition = Result;
  return FPosition;
}

std::int64_t TDeviceStream::Size() { return FSize; }

std::unique_ptr<TStream> OpenDeviceStream(QIODevice& Device) {
  if (!Device.isSequential()) return std::make_unique<TDeviceStream>(Device);
  const QByteArray Bytes = Device.readAll();
  return std::make_unique<TMemoryStream>(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));
}

std::unique_ptr<TStream> PeekDeviceStream(QIODevice& Device) {
  if (!Device.isSequential()) return std::make_unique<TDeviceStream>(Device);
  // Enough for every probe, the Photo-CD one deepest at 2 KiB.
  constexpr qint64 ProbeBytes = 16 * 1024;
  // Peeked bytes stay in the device, so a later OpenDeviceStream still gets them.
  const QByteArray Bytes = Device.peek(ProbeBytes);
  return std::make_unique<TMemoryStream>(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));
}
