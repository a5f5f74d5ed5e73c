// A library stream over a Qt device, so that readers load from whatever a
// QImageReader was given: a file, a buffer, a network reply.
#pragma once

#include <QIODevice>
#include <memory>

#include "platform/Classes.h"

// Positions count from where the device stood when the stream was made.
// The device must be random access; OpenDeviceStream copies others.
class TDeviceStream : public TStream {
public:
  explicit TDeviceStream(QIODevice& Device);

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override;

private:
  QIODevice& FDevice;
  const qint64 FStart;
  const std::int64_t FSize;  // a picture does not grow while it is read
  std::int64_t FPosition = 0;
};

// The whole of Device to load from: the device itself when it can seek,
// else the bytes it has left, read into memory.
std::unique_ptr<TStream> OpenDeviceStream(QIODevice& Device);

// Puts the device back where it stood: probing must not consume data.
class TDevicePositionKeeper {
public:
  explicit TDevicePositionKeeper(QIODevice& Device) : FDevice(Device), FPosition(Device.pos()) {}
  ~TDevicePositionKeeper() {
    if (!FDevice.isSequential()) FDevice.seek(FPosition);
  }
  TDevicePositionKeeper(const TDevicePositionKeeper&) = delete;
  TDevicePositionKeeper& operator=(const TDevicePositionKeeper&) = delete;

private:
  QIODevice& FDevice;
  const qint64 FPosition;
};

// The first bytes of Device to probe, leaving the device where it stands:
// the device itself when it can seek, else what it lets us peek at.
std::unique_ptr<TStream> PeekDeviceStream(QIODevice& Device);
