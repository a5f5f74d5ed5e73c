/*
 * Implements streams that each keep their own position, with exact transfers built on the virtual
 * Read, Write and Seek: the helpers in TStream turn a short count into an exception. A file stream
 * works in one of two ways. Opened for reading, it fetches bytes by explicit file offset through
 * its own read-ahead; created for writing, it goes through the FILE and repositions that only when
 * a transfer follows a seek. Resources sit in one program-wide table, and a resource stream shares
 * ownership of its bytes with that table.
 */
#include "platform/Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <climits>
#include <map>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr const char* ReadErrorText = "Erreur de lecture du flux.";
constexpr const char* WriteErrorText = "Erreur d'écriture du flux.";
constexpr const char* SeekErrorText = "Position de flux invalide.";

// Shared by the in-memory streams: the new position for a seek, refusing
// positions before the start and sums that would overflow.
std::int64_t NewPosition(std::int64_t Current, std::int64_t Size, std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? Current : Size;
  std::int64_t Result;
  // With a size of 100, an offset of -10 from the end gives 90, while -101 gives -1 and raises.
  if (__builtin_add_overflow(Base, Offset, &Result) || Result < 0) throw EStreamError(SeekErrorText);
  return Result;
}

// Copies what lies at Position of Data into Buffer; gives the bytes copied.
std::int64_t ReadFrom(const std::vector<std::uint8_t>& Data, std::int64_t& Position, void* Buffer, std::int64_t Count) {
  std::int64_t Size = static_cast<std::int64_t>(Data.size());
  // A position may lie beyond the end, so this test must precede the subtraction below: a negative
  // difference would become a huge size in memcpy.
  if (Count <= 0 || Position >= Size) return 0;
  std::int64_t N = std::min(Count, Size - Position);
  std::memcpy(Buffer, Data.data() + Position, static_cast<std::size_t>(N));
  Position += N;
  return N;
}

std::string SystemReason(int Error) { return std::strerror(Error); }

}  // namespace

// ---------------------------------------------------------------------------
// TStream

std::int64_t TStream::Remaining() {
  std::int64_t Pos = Position(), Total = Size();
  // Seeking past the end is allowed, so the plain difference could be negative.
  return Total > Pos ? Total - Pos : 0;
}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  // A count of 0 succeeds without calling Read, so an empty vector's null data pointer is fine
  // here. After a short read the position stays where Read left it.
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError(ReadErrorText);
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count)) throw EWriteError(WriteErrorText);
}

std::int64_t TStream::ReadRows(std::uint8_t* First, std::ptrdiff_t Stride, std::int64_t RowBytes, std::int64_t Count) {
  // Rows of no bytes all count as read, and the stream is not touched.
  if (RowBytes <= 0) return std::max<std::int64_t>(Count, 0);
  for (std::int64_t Row = 0; Row < Count; ++Row)
    if (Read(First + Row * Stride, RowBytes) < RowBytes) return Row;
  return std::max<std::int64_t>(Count, 0);
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  // Only a count of 0 rewinds the source; other counts copy from its current position.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  // Copies in pieces of at most 64 KB: 150000 bytes go as 65536, 65536 and 18928.
  std::vector<std::uint8_t> Chunk(static_cast<std::size_t>(std::min<std::int64_t>(Count, 1 << 16)));
  std::int64_t Done = 0;
  while (Done < Count) {
    std::int64_t N = std::min<std::int64_t>(Count - Done, static_cast<std::int64_t>(Chunk.size()));
    // Raises when the source ends early; the pieces before that are already written to this
    // stream.
    Source.ReadBuffer(Chunk.data(), N);
    WriteBuffer(Chunk.data(), N);
    Done += N;
  }
  return Done;
}

// ---------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode)
    : FFileName(FileName), FWritable(Mode == fmCreate) {
  FFile = std::fopen(FileName.c_str(), FWritable ? "w+b" : "rb");
  if (!FFile) {
    // Saved at once, because building the strings below may change errno.
    int Error = errno;
    std::string Text = FWritable ? "Impossible de créer le fichier \"%s\". %s" : "Impossible d'ouvrir le fichier \"%s\". %s";
    std::string Message = Format(Text, {FileName, SystemReason(Error)});
    if (FWritable) throw EFCreateError(Message);
    throw EFOpenError(Message);
  }
  struct stat Info;
  // Opening a directory for reading can succeed in fopen, so it is refused here.
  if (fstat(fileno(FFile), &Info) != 0 || S_ISDIR(Info.st_mode)) {
    int Error = S_ISDIR(Info.st_mode) ? EISDIR : errno;
    // The destructor does not run when a constructor throws, so the file must be closed here.
    std::fclose(FFile);
    FFile = nullptr;
    throw EFOpenError(Format("Impossible d'ouvrir le fichier \"%s\". %s", {FileName, SystemReason(Error)}));
  }
  // Taken once at opening; Read stops at this size, and only Write raises it.
  FSize = static_cast<std::int64_t>(Info.st_size);
  // Readers take rows of a few KB at a time: a read-ahead of a few hundred
  // KB makes each system call, costly on virtual machines, bring many. It is
  // our own rather than the FILE's so that row reads know what it holds.
  if (!FWritable) FReadAhead.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(FSize, 4096, DirectReadBytes)));
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  Count = std::min(Count, FSize - FPosition);
  if (!FWritable) {
    auto* Target = static_cast<std::uint8_t*>(Buffer);
    std::int64_t Done = TakeAhead(Target, Count);
    // What the read-ahead lacks decides the route: with 1000 bytes held, a read of 300000 still
    // needs 299000, over the limit of 262144, and goes directly into Buffer.
    if (Count - Done >= DirectReadBytes) return Done + ReadDirect(Target + Done, Count - Done);
    if (Done < Count) {
      // The rest is below the limit and within the file size, so it fits in one refill; a second
      // take can complete the read.
      FillAhead();
      Done += TakeAhead(Target + Done, Count - Done);
    }
    return Done;
  }
  if (!FSynced) {
    // Seek only clears the flag, so several seeks in a row cost one fseeko. If it fails, the flag
    // stays clear and the next transfer tries again.
    if (fseeko(FFile, FPosition, SEEK_SET) != 0) return 0;
    FSynced = true;
  }
  std::size_t N = std::fread(Buffer, 1, static_cast<std::size_t>(Count), FFile);
  FPosition += static_cast<std::int64_t>(N);
  return static_cast<std::int64_t>(N);
}

std::int64_t TFileStream::TakeAhead(std::uint8_t* Buffer, std::int64_t Count) {
  // The range held is empty at first, since both fields start at 0. A seek backwards inside the
  // range is still served from memory. With 8192 bytes held from 4096, position 10000 copies from
  // index 5904 and has 2288 bytes left.
  if (FPosition < FAheadStart || FPosition >= FAheadStart + FAheadBytes) return 0;
  const std::int64_t N = std::min(Count, FAheadStart + FAheadBytes - FPosition);
  std::memcpy(Buffer, FReadAhead.data() + (FPosition - FAheadStart), static_cast<std::size_t>(N));
  FPosition += N;
  return N;
}

// The read-ahead from the position on; empty where the file gives nothing.
void TFileStream::FillAhead() {
  const std::int64_t Start = FPosition;
  FAheadBytes = ReadDirect(FReadAhead.data(), static_cast<std::int64_t>(FReadAhead.size()));
  FAheadStart = Start;
  // ReadDirect moved the position on, but the caller has received nothing yet; TakeAhead advances
  // it as bytes are handed over.
  FPosition = Start;
}

// Straight from the file into Buffer, in one system call when the system
// gives it all at once.
std::int64_t TFileStream::ReadDirect(void* Buffer, std::int64_t Count) {
  auto* Target = static_cast<std::uint8_t*>(Buffer);
  std::int64_t Done = 0;
  while (Done < Count) {
    const ssize_t N = pread(fileno(FFile), Target + Done, static_cast<std::size_t>(Count - Done), FPosition + Done);
    if (N < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop, and the caller sees only a short count.
    if (N <= 0) break;
    Done += N;
  }
  FPosition += Done;
  return Done;
}

std::int64_t TFileStream::ReadRows(std::uint8_t* First, std::ptrdiff_t Stride, std::int64_t RowBytes, std::int64_t Count) {
  // Rows below this size go through the read-ahead: a call for IOV_MAX of
  // them would bring less than one refill of it does.
  if (FWritable || RowBytes < DirectReadBytes / IOV_MAX) return TStream::ReadRows(First, Stride, RowBytes, Count);
  if (Count <= 0) return 0;
  // Row Row from byte Offset on is the next to fill.
  std::int64_t Row = 0, Offset = 0;
  // Turns a byte count into whole rows plus a remainder: with rows of 1000 bytes and Offset 300,
  // 2500 more bytes advance Row by 2 and leave Offset at 800.
  auto Advance = [&](std::int64_t Bytes) {
    Offset += Bytes;
    Row += Offset / RowBytes;
    Offset %= RowBytes;
  };
  while (Row < Count) {
    // Asks for no more than the rest of one row, since the next row starts a Stride away and need
    // not be adjacent.
    const std::int64_t N = TakeAhead(First + Row * Stride + Offset, RowBytes - Offset);
    if (N == 0) break;
    Advance(N);
  }
  std::vector<iovec> Parts(static_cast<std::size_t>(std::min<std::int64_t>(Count - Row, IOV_MAX)));
  while (Row < Count && FPosition < FSize) {
    const std::size_t Used = static_cast<std::size_t>(std::min<std::int64_t>(Count - Row, IOV_MAX));
    for (std::size_t I = 0; I < Used; ++I) {
      // Only the first part can start inside a row, where the read-ahead or a short transfer
      // stopped.
      const std::int64_t Skip = I == 0 ? Offset : 0;
      std::uint8_t* Place = First + (Row + static_cast<std::int64_t>(I)) * Stride + Skip;
      Parts[I] = {Place, static_cast<std::size_t>(RowBytes - Skip)};
    }
    const ssize_t N = preadv(fileno(FFile), Parts.data(), static_cast<int>(Used), FPosition);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    // The read-ahead needs no reset, because its contents are tied to file offsets and not to the
    // position.
    FPosition += N;
    Advance(N);
  }
  return Row;
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
  if (!FWritable || Count <= 0) return 0;
  if (!FSynced) {
    if (fseeko(FFile, FPosition, SEEK_SET) != 0) return 0;
    FSynced = true;
  }
  std::size_t N = std::fwrite(Buffer, 1, static_cast<std::size_t>(Count), FFile);
  FPosition += static_cast<std::int64_t>(N);
  // Overwriting inside the file keeps its size: at size 100, 20 bytes written at 50 leave 100, but
  // at 90 they make it 110.
  FSize = std::max(FSize, FPosition);
  return static_cast<std::int64_t>(N);
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  if (Origin == soCurrent && Offset == 0) return FPosition;
  std::int64_t Pos = NewPosition(FPosition, FSize, Offset, Origin);
  // An unchanged position leaves the FILE in step, so no fseeko is forced.
  if (Pos != FPosition) {
    FPosition = Pos;
    FSynced = false;
  }
  return FPosition;
}

std::int64_t TFileStream::Size() { return FSize; }

// ---------------------------------------------------------------------------
// TMemoryStream

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) { return ReadFrom(FData, FPosition, Buffer, Count); }

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  std::int64_t End;
  if (__builtin_add_overflow(FPosition, Count, &End) || static_cast<std::uint64_t>(End) > FData.max_size())
    throw EWriteError(WriteErrorText);
  // After a seek past the end, resize fills the gap with zeros: with size 10 and position 15,
  // writing 5 bytes gives size 20 and zeros at 10 to 14.
  if (End > Size()) FData.resize(static_cast<std::size_t>(End));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = End;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  // NewPosition throws before the assignment, so a refused seek leaves the position as it was.
  FPosition = NewPosition(FPosition, Size(), Offset, Origin);
  return FPosition;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream File(FileName, fmOpenRead);
  // Read into a local buffer first, so a failure leaves the old contents and position intact.
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(File.Size()));
  File.ReadBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
  FData = std::move(Data);
  FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream File(FileName, fmCreate);
  File.WriteBuffer(FData.data(), Size());
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

// ---------------------------------------------------------------------------
// Resources

namespace {

using TResourceTable = std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>>;

// Built on first use, so registration from another file's static initialiser does not depend on
// initialisation order.
TResourceTable& Resources() {
  static TResourceTable Table;
  return Table;
}

// Upper-casing makes lookups by name ignore case.
std::string ResourceKey(const std::string& Name) { return UpperCase(Name); }
// Numbers share the table with names, so ID 5 and the name "#5" are the same entry.
std::string ResourceKey(int ID) { return "#" + std::to_string(ID); }

std::shared_ptr<const std::vector<std::uint8_t>> FindResource(const std::string& Key, const std::string& Shown) {
  auto It = Resources().find(Key);
  if (It == Resources().end()) throw EResNotFound(Format("Ressource %s introuvable", {Shown}));
  return It->second;
}

}  // namespace

void RegisterResource(const std::string& Name, std::vector<std::uint8_t> Data) {
  // Registering a name again replaces its entry; streams already open keep the earlier bytes
  // through their own pointer.
  Resources()[ResourceKey(Name)] = std::make_shared<const std::vector<std::uint8_t>>(std::move(Data));
}

void RegisterResource(int ID, std::vector<std::uint8_t> Data) {
  Resources()[ResourceKey(ID)] = std::make_shared<const std::vector<std::uint8_t>>(std::move(Data));
}

// Open resource streams remain usable, as they co-own their data.
void UnregisterResources() { Resources().clear(); }

TResourceStream::TResourceStream(const std::string& Name) : FData(FindResource(ResourceKey(Name), Name)) {}
TResourceStream::TResourceStream(int ID) : FData(FindResource(ResourceKey(ID), std::to_string(ID))) {}

std::int64_t TResourceStream::Read(void* Buffer, std::int64_t Count) { return ReadFrom(*FData, FPosition, Buffer, Count); }

// Raises even for a count of 0, unlike a file stream opened for reading, whose Write returns 0.
std::int64_t TResourceStream::Write(const void*, std::int64_t) { throw EWriteError(WriteErrorText); }

std::int64_t TResourceStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  FPosition = NewPosition(FPosition, Size(), Offset, Origin);
  return FPosition;
}
