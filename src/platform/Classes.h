// Byte streams: the abstract TStream with its read-exactly operations, a file
// stream, a memory stream and a stream over a registered resource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

class EStreamError : public Exception {
public:
  using Exception::Exception;
};
// ReadBuffer found fewer bytes than it was asked for.
class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
// A file could not be opened; the message names the path and the system's reason.
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// Positions and sizes are 64-bit; a position never becomes negative and
// never wraps around.
class TStream {
public:
  virtual ~TStream() = default;

  // Reads up to Count bytes and gives how many were read (fewer at the end).
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // Gives the new position. Seeking before the start raises EStreamError;
  // beyond the end is allowed and later reads give nothing.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
  virtual std::int64_t Size() = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Pos) { Seek(Pos, soBeginning); }
  // Bytes between the position and the end, never negative.
  std::int64_t Remaining();

  // Reads exactly Count bytes or raises EReadError.
  void ReadBuffer(void* Buffer, std::int64_t Count);
  // Reads Count rows of RowBytes each, row I into First + I x Stride (a
  // negative Stride fills upwards), and gives how many whole rows it read;
  // a row the data end inside keeps the bytes there were. The position moves
  // on by the bytes read, as with Read.
  virtual std::int64_t ReadRows(std::uint8_t* First, std::ptrdiff_t Stride, std::int64_t RowBytes, std::int64_t Count);
  // Writes exactly Count bytes or raises EWriteError.
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  // Copies Count bytes from Source (all of it from its start when Count is 0).
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
};

enum TFileMode { fmOpenRead, fmCreate };

class TFileStream : public TStream {
public:
  // fmOpenRead opens read-only (others may read); fmCreate creates or
  // truncates the file for writing.
  TFileStream(const std::string& FileName, TFileMode Mode = fmOpenRead);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override;
  // Rows go straight from the file into their places, many per system call,
  // after those the read-ahead already holds.
  std::int64_t ReadRows(std::uint8_t* First, std::ptrdiff_t Stride, std::int64_t RowBytes, std::int64_t Count) override;
  const std::string& FileName() const { return FFileName; }

private:
  // The read-ahead of a read-only stream; reads from this size on skip it.
  static constexpr std::int64_t DirectReadBytes = 256 << 10;
  std::int64_t ReadDirect(void* Buffer, std::int64_t Count);
  // Copies what the read-ahead holds at the position, up to Count bytes.
  std::int64_t TakeAhead(std::uint8_t* Buffer, std::int64_t Count);
  void FillAhead();

  std::string FFileName;
  std::vector<std::uint8_t> FReadAhead;  // of a read-only stream: the file's bytes from FAheadStart
  std::int64_t FAheadStart = 0;
  std::int64_t FAheadBytes = 0;
  std::FILE* FFile = nullptr;
  std::int64_t FPosition = 0;
  std::int64_t FSize = 0;
  bool FWritable = false;
  bool FSynced = true;  // the FILE's own position equals FPosition (written streams)
};

// A growable byte buffer; writes past the end extend it.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> Data) : FData(std::move(Data)) {}

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }

  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  void Clear();
  const std::vector<std::uint8_t>& Data() const { return FData; }
  std::uint8_t* Memory() { return FData.data(); }

private:
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

// Raw-data resources: a table of named or numbered byte blobs that a program
// registers, standing in for the resources linked into a module.
void RegisterResource(const std::string& Name, std::vector<std::uint8_t> Data);
void RegisterResource(int ID, std::vector<std::uint8_t> Data);
void UnregisterResources();

class EResNotFound : public Exception {
public:
  using Exception::Exception;
};

// A read-only stream over a registered resource; EResNotFound when there is none.
class TResourceStream : public TStream {
public:
  explicit TResourceStream(const std::string& Name);
  explicit TResourceStream(int ID);

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData->size()); }

private:
  std::shared_ptr<const std::vector<std::uint8_t>> FData;
  std::int64_t FPosition = 0;
};
