/*
 * Hands out a bounded range of a shared stream as decoded bytes. Read goes through Decode to Copy,
 * Unpack or Inflate; the last two draw on a window that Fill tops up and ConsumeTo advances. FNext
 * tells how far the stream has been read, and Taken subtracts the bytes still waiting in the
 * window. The stream is positioned anew before each read, so several stretches can take turns on
 * it. FEnded stops the decoding loops, while FStreamEnded records that zlib met the end of its
 * stream.
 */
#include "ZuridurAr/PackedStretch.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "GraphicStrings.h"
#include "ZuridurAr/ZuridurAr.h"

namespace {

constexpr std::size_t WindowBytes = 64 << 10;
constexpr std::size_t MostPerCall = std::numeric_limits<std::int32_t>::max();  // the decoders count in 32 bits

}  // namespace

TPackedStretch::TPackedStretch(TStream& Stream, std::int64_t Start, std::int64_t End, TPacking Packing,
                               const char* FormatName)
    : FStream(Stream),
      FNext(Start),
      FEnd(std::min(End, Stream.Size())),
      FPacking(Packing),
      FFormatName(FormatName) {
  if (Packing == TPacking::PSPRuns) FRuns.emplace();
  if (Packing == TPacking::Deflate) {
    FInflater.emplace(Z_PARTIAL_FLUSH, false);
    FInflater->DecodeInit();
  }
  FEnded = Exhausted();
}

// The window is not copied; its unconsumed bytes are read again. With FNext at 70000 and 500 bytes
// still visible, the copy starts at 69500.
TPackedStretch::TPackedStretch(const TPackedStretch& Other)
    : FStream(Other.FStream),
      FNext(Other.Taken()),  // what the inflater has taken is in its state
      FEnd(Other.FEnd),
      FPacking(Other.FPacking),
      FFormatName(Other.FFormatName),
      FRuns(Other.FRuns),
      FInflater(Other.FInflater),
      FEnded(Other.FEnded),
      FStreamEnded(Other.FStreamEnded) {}

std::size_t TPackedStretch::Read(std::uint8_t* Target, std::size_t Count) {
  if (Target) return Decode(Target, Count);
  if (FPacking == TPacking::Stored) {  // nothing to decode: the position moves on
    const auto Passed = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Count), FEnd - FNext));
    FNext += static_cast<std::int64_t>(Passed);
    FEnded = Exhausted();
    return Passed;
  }
  // Packed bytes must be decoded even to be skipped. Passing over 150000 of them goes in pieces of
  // at most 65536, so it takes three calls or more.
  FScratch.resize(std::min(Count, WindowBytes));
  std::size_t Done = 0;
  while (Done < Count && !FEnded) Done += Decode(FScratch.data(), std::min(Count - Done, FScratch.size()));
  return Done;
}

std::size_t TPackedStretch::Decode(std::uint8_t* Target, std::size_t Count) {
  switch (FPacking) {
    case TPacking::Stored: return Copy(Target, Count);
    case TPacking::PSPRuns: return Unpack(Target, Count);
    default: return Inflate(Target, Count);
  }
}

std::size_t TPackedStretch::Copy(std::uint8_t* Target, std::size_t Count) {
  if (FEnded) return 0;
  FStream.SetPosition(FNext);
  const std::int64_t Wanted = std::min<std::int64_t>(static_cast<std::int64_t>(Count), FEnd - FNext);
  const std::int64_t Got = std::max<std::int64_t>(FStream.Read(Target, Wanted), 0);
  FNext += Got;
  // A short read ends the stretch even where FEnd is not reached.
  FEnded = Got < Wanted || Exhausted();
  return static_cast<std::size_t>(Got);
}

std::size_t TPackedStretch::Unpack(std::uint8_t* Target, std::size_t Count) {
  std::size_t Done = 0;
  while (Done < Count && !FEnded) {
    Fill(2);  // a run's count and value
    const std::uint8_t* In = Visible();
    std::uint8_t* Out = Target + Done;
    FRuns->Decode(In, Out, static_cast<std::int32_t>(VisibleBytes()),
                  static_cast<std::int32_t>(std::min(Count - Done, MostPerCall)));
    // Two bytes always make progress, and Fill gives two while any remain.
    FEnded = In == Visible() && FRuns->Written() == 0;
    // Follows the test above, because it moves Visible() to In.
    ConsumeTo(In);
    Done += FRuns->Written();
  }
  return Done;
}

std::size_t TPackedStretch::Inflate(std::uint8_t* Target, std::size_t Count) {
  std::uint8_t* Out = Target;
  std::uint8_t* const End = Target + Count;
  while (Out < End && !FEnded) {
    Fill(1);
    // The inflater may hold input it has taken but not yet decoded, so the
    // end of the data ends the stream only once it gives nothing more.
    const bool DataEnded = VisibleBytes() == 0;
    const std::uint8_t* In = Visible();
    const std::uint8_t* const InBefore = In;
    std::uint8_t* const OutBefore = Out;
    FInflater->Decode(In, Out, static_cast<std::int32_t>(VisibleBytes()),
                      static_cast<std::int32_t>(std::min(static_cast<std::size_t>(End - Out), MostPerCall)));
    ConsumeTo(In);
    const bool Stuck = In == InBefore && Out == OutBefore;
    // A stream cut short ends quietly: no input and no progress set FEnded alone, and Read returns
    // fewer bytes. Otherwise a status other than Z_OK, or no progress while input remains, raises
    // gesCompression.
    if (FInflater->FInflateResult == Z_STREAM_END)
      FEnded = FStreamEnded = true;
    else if (Stuck && DataEnded)
      FEnded = true;
    else if (FInflater->FInflateResult != Z_OK || Stuck)
      RaiseImageErrorFmt(gesCompression, {FFormatName});
  }
  return static_cast<std::size_t>(Out - Target);
}

bool TPackedStretch::StreamEnded() {
  if (FPacking != TPacking::Deflate || FEnded) return FStreamEnded;
  Fill(1);
  const std::uint8_t* In = Visible();
  std::uint8_t Byte;  // zlib wants somewhere to write, even nothing
  std::uint8_t* Out = &Byte;
  // With no room for output the inflater can only finish off its stream; any result but
  // Z_STREAM_END leaves the stretch open for the next Read.
  FInflater->Decode(In, Out, static_cast<std::int32_t>(VisibleBytes()), 0);
  ConsumeTo(In);
  if (FInflater->FInflateResult == Z_STREAM_END) FEnded = FStreamEnded = true;
  return FStreamEnded;
}

// The inflater may have taken bytes beyond its stream's end: with Taken() at 5000 and 3 such
// bytes, the answer is 4997.
std::int64_t TPackedStretch::Position() const {
  return Taken() - (FStreamEnded ? static_cast<std::int64_t>(FInflater->GetBytesPastEnd()) : 0);
}

void TPackedStretch::Fill(std::size_t Wanted) {
  if (VisibleBytes() >= Wanted || Exhausted()) return;
  // With 1000 bytes left the window gets 1001, which holds all that is to come, so it never has to
  // grow.
  if (FWindow.empty()) FWindow.resize(static_cast<std::size_t>(std::min<std::int64_t>(WindowBytes, FEnd - FNext + 1)));
  std::memmove(FWindow.data(), Visible(), VisibleBytes());
  FWindowEnd = VisibleBytes();
  FWindowStart = 0;
  const std::int64_t Wanting = std::min<std::int64_t>(static_cast<std::int64_t>(FWindow.size() - FWindowEnd), FEnd - FNext);
  FStream.SetPosition(FNext);
  const std::int64_t Got = std::max<std::int64_t>(FStream.Read(FWindow.data() + FWindowEnd, Wanting), 0);
  FNext += Got;
  FWindowEnd += static_cast<std::size_t>(Got);
  // Makes Exhausted() true, so that later calls do not read again.
  if (Got < Wanting) FEnd = FNext;  // the stream is shorter than it said
}
