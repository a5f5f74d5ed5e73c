// PNG written with zlib as libpng writes it with its default settings, byte
// for byte: each row filtered by whichever of the five filters gives the
// smallest sum of its bytes taken as signed (ties to the first; a picture
// of one row or one column leaves out the filters that would look at
// nothing), deflated at zlib's default level and memory, filtered
// strategy, a window trimmed to small pictures, IDAT chunks of 8192 bytes.
// Unlike libpng it reads each row in slices (TRowSlices), twice (once to
// choose the filter), so a picture of any width costs a bounded buffer.
#include "PNGWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "RowSlices.h"
#include "platform/Classes.h"

namespace {

// In the order in which they are tried.
enum TFilter { fNone, fSub, fUp, fAverage, fPaeth, FilterCount };

constexpr std::size_t IDATBytes = 8192;

void PutUInt32BE(std::uint8_t* Target, std::uint32_t Value) {
  for (int I = 0; I < 4; ++I) Target[I] = static_cast<std::uint8_t>(Value >> (24 - 8 * I));
}

void WriteChunk(TStream& Out, const char* Type, const std::uint8_t* Data, std::size_t Count) {
  std::uint8_t Head[8], Tail[4];
  PutUInt32BE(Head, static_cast<std::uint32_t>(Count));
  std::memcpy(Head + 4, Type, 4);
  uLong CRC = crc32(0, Head + 4, 4);
  if (Count > 0) CRC = crc32(CRC, Data, static_cast<uInt>(Count));
  PutUInt32BE(Tail, static_cast<std::uint32_t>(CRC));
  Out.WriteBuffer(Head, sizeof Head);
  Out.WriteBuffer(Data, static_cast<std::int64_t>(Count));
  Out.WriteBuffer(Tail, sizeof Tail);
}

// A byte of a row, and the bytes to its left (A), above (B) and above left
// (C).
struct TNeighbours {
  int X, A, B, C;
};

int Paeth(int A, int B, int C) {
  const int PA = std::abs(B - C), PB = std::abs(A - C), PC = std::abs(A + B - 2 * C);
  return PA <= PB && PA <= PC ? A : PB <= PC ? B : C;
}

// What Filter predicts from A, B and C.
int Predict(int Filter, int A, int B, int C) {
  switch (Filter) {
    case fSub: return A;
    case fUp: return B;
    case fAverage: return (A + B) / 2;
    case fPaeth: return Paeth(A, B, C);
    default: return 0;
  }
}

// A filtered byte's weight: its distance from 0 taken as signed.
unsigned Weight(int Value) {
  const auto Byte = static_cast<std::uint8_t>(Value);
  return Byte < 128 ? Byte : 256u - Byte;
}

// The zlib stream of the picture, deflated into IDAT chunks.
class TIDATWriter {
public:
  // ImageBytes: the filtered rows' size, or 2^32 - 1 for sides of 32768
  // bytes or rows and more.
  TIDATWriter(TStream& Out, std::uint64_t ImageBytes, bool Filtered) : FOut(Out), FImageBytes(ImageBytes) {
    // The smallest window that holds the picture and zlib's look-ahead.
    int WindowBits = 15;
    if (ImageBytes <= 16384)
      for (std::uint64_t Half = 1u << (WindowBits - 1); ImageBytes + 262 <= Half; Half >>= 1) --WindowBits;
    if (deflateInit2(&FStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, WindowBits, 8,
                     Filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
    FStream.next_out = FBuffer.data();
    FStream.avail_out = static_cast<uInt>(FBuffer.size());
  }
  ~TIDATWriter() { deflateEnd(&FStream); }
  TIDATWriter(const TIDATWriter&) = delete;
  TIDATWriter& operator=(const TIDATWriter&) = delete;

  void Write(const std::uint8_t* Data, std::size_t Count) {
    FStream.next_in = const_cast<Bytef*>(Data);
    FStream.avail_in = static_cast<uInt>(Count);
    while (FStream.avail_in > 0) Deflate(Z_NO_FLUSH);
  }

  void Finish() {
    while (Deflate(Z_FINISH) != Z_STREAM_END) {
    }
    if (FStream.avail_out < FBuffer.size()) Emit(FBuffer.size() - FStream.avail_out);
  }

private:
  int Deflate(int Flush) {
    const int Result = deflate(&FStream, Flush);
    if (Result != Z_OK && Result != Z_STREAM_END) throw EWriteError(FStream.msg ? FStream.msg : "deflate");
    if (FStream.avail_out == 0) Emit(FBuffer.size());
    return Result;
  }

  void Emit(std::size_t Count) {
    if (FFirst) TrimWindow();
    FFirst = false;
    WriteChunk(FOut, "IDAT", FBuffer.data(), Count);
    FStream.next_out = FBuffer.data();
    FStream.avail_out = static_cast<uInt>(FBuffer.size());
  }

  // The zlib header states the smallest window that covers a small picture
  // (the window deflate worked with also held its look-ahead).
  void TrimWindow() {
    const unsigned Method = FBuffer[0];
    if (FImageBytes > 16384 || (Method & 0x0f) != 8 || (Method & 0xf0) > 0x70) return;
    unsigned Info = Method >> 4, Half = 1u << (Info + 7);
    if (FImageBytes > Half) return;
    do {
      Half >>= 1;
      --Info;
    } while (Info > 0 && FImageBytes <= Half);
    FBuffer[0] = static_cast<std::uint8_t>((Method & 0x0f) | (Info << 4));
    const unsigned Level = FBuffer[1] & 0xe0u;
    FBuffer[1] = static_cast<std::uint8_t>(Level + 0x1f - ((unsigned(FBuffer[0]) << 8) + Level) % 0x1f);
  }

  TStream& FOut;
  const std::uint64_t FImageBytes;
  z_stream FStream{};
  std::array<std::uint8_t, IDATBytes> FBuffer{};
  bool FFirst = true;
};

void WriteImage(TStream& Out, const TBitmap& Bitmap, bool Alpha, const TRowsWritten& Progress) {
  const auto Width = static_cast<std::uint32_t>(Bitmap.Width()), Height = static_cast<std::uint32_t>(Bitmap.Height());
  TRowSlices Slices(Bitmap, Alpha);
  const int Channels = Slices.Channels();
  const std::uint64_t RowBytes = std::uint64_t(Width) * Channels;

  static constexpr std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Out.WriteBuffer(Signature, sizeof Signature);
  std::uint8_t Header[13] = {};
  PutUInt32BE(Header, Width);
  PutUInt32BE(Header + 4, Height);
  Header[8] = 8;
  Header[9] = Alpha ? 6 : 2;
  WriteChunk(Out, "IHDR", Header, sizeof Header);

  // libpng leaves out the filters that would look only at zeros.
  std::array<bool, FilterCount> Tried{};
  Tried[fNone] = true;
  Tried[fSub] = Width > 1;
  Tried[fUp] = Height > 1;
  Tried[fAverage] = Tried[fPaeth] = Width > 1 && Height > 1;
  const bool Filtered = std::count(Tried.begin(), Tried.end(), true) > 1;
  TIDATWriter IDAT(Out, RowBytes < 32768 && Height < 32768 ? (RowBytes + 1) * Height : 0xFFFFFFFFu, Filtered);

  // Row Y a slice at a time: Visit(First, Bytes, At), where At(I) gives
  // byte I of the slice with the bytes to its left, above and above left
  // (zeros above the first row and left of the first pixel). The row above
  // is read first, so that rows that fit in a slice are read once.
  const std::vector<std::uint8_t> Zeros(std::size_t(Channels) * (TRowSlices::SlicePixels + 2));
  const auto EachSlice = [&](std::uint32_t Y, auto&& Visit) {
    for (std::uint32_t First = 0; First < Width; First += TRowSlices::SlicePixels) {
      const int Count = static_cast<int>(std::min<std::uint32_t>(TRowSlices::SlicePixels, Width - First));
      const int Left = First > 0 ? 1 : 0, From = static_cast<int>(First) - Left;
      const std::uint8_t* Above =
          (Y > 0 ? Slices.Read(static_cast<int>(Y) - 1, From, Count + Left) : Zeros.data()) + Left * Channels;
      const std::uint8_t* Row = Slices.Read(static_cast<int>(Y), From, Count + Left) + Left * Channels;
      const std::size_t FirstWithLeft = Left ? 0 : std::size_t(Channels);
      Visit(First, std::size_t(Count) * Channels, [=](std::size_t I) {
        const bool HasLeft = I >= FirstWithLeft;
        return TNeighbours{Row[I], HasLeft ? Row[I - Channels] : 0, Above[I], HasLeft ? Above[I - Channels] : 0};
      });
    }
  };
  std::vector<std::uint8_t> Line(1 + std::size_t(Channels) * TRowSlices::SlicePixels);
  for (std::uint32_t Y = 0; Y < Height; ++Y) {
    int Best = fNone;
    if (Filtered) {
      std::array<std::uint64_t, FilterCount> Sums{};
      EachSlice(Y, [&](std::uint32_t, std::size_t Bytes, auto&& At) {
        for (std::size_t I = 0; I < Bytes; ++I) {
          const auto [X, A, B, C] = At(I);
          Sums[fNone] += Weight(X);
          Sums[fSub] += Weight(X - A);
          Sums[fUp] += Weight(X - B);
          Sums[fAverage] += Weight(X - (A + B) / 2);
          Sums[fPaeth] += Weight(X - Paeth(A, B, C));
        }
      });
      for (int F = fSub; F < FilterCount; ++F)
        if (Tried[F] && Sums[F] < Sums[Best]) Best = F;
    }
    EachSlice(Y, [&](std::uint32_t First, std::size_t Bytes, auto&& At) {
      std::uint8_t* Target = Line.data();
      if (First == 0) *Target++ = static_cast<std::uint8_t>(Best);
      for (std::size_t I = 0; I < Bytes; ++I) {
        const auto [X, A, B, C] = At(I);
        Target[I] = static_cast<std::uint8_t>(X - Predict(Best, A, B, C));
      }
      IDAT.Write(Line.data(), Bytes + (First == 0 ? 1 : 0));
    });
    if (Progress) Progress(static_cast<int>(Y) + 1);
  }
  IDAT.Finish();
  WriteChunk(Out, "IEND", nullptr, 0);
}

}  // namespace

void WritePNG(const TBitmap& Bitmap, const std::string& FileName, const TRowsWritten& Progress) {
  if (Bitmap.Empty()) throw EWriteError("Une image PNG ne peut pas être vide.");
  const bool Alpha = Bitmap.AlphaFormat() == afDefined || Bitmap.Transparent();
  auto Stream = std::make_unique<TFileStream>(FileName, fmCreate);
  try {
    WriteImage(*Stream, Bitmap, Alpha, Progress);
  } catch (...) {
    // A half-written PNG would pass for a picture (file managers keep
    // thumbnails); devices and pipes written to are left alone.
    Stream.reset();
    std::error_code Ignored;
    if (std::filesystem::is_regular_file(FileName, Ignored)) std::filesystem::remove(FileName, Ignored);
    throw;
  }
}
