#include "ZuridurAr/readers/PPM.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "GraphicColor/ByteShuffle.h"
#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TPPMGraphic)

namespace {

constexpr const char* FormatName = "PBM, PGM or PPM";
constexpr const char* StreamName = "PPM";

bool IsDigit(std::uint8_t C) { return C >= '0' && C <= '9'; }
bool IsMagicDigit(std::uint8_t C) { return C >= '1' && C <= '6'; }
// What may follow the magic number: whitespace or a comment.
bool EndsMagic(std::uint8_t C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f' || C == '#'; }

[[noreturn]] void RaiseReadError() { RaiseImageErrorFmt(gesStreamReadError, {StreamName}); }

// Level of every raw sample value v (one byte, or two for maxima above
// 255): v x 255 / Max rounded to the nearest with ties to even, computed in
// double precision as Pillow does, so both give the same levels; values
// from Max on give 255.
std::vector<std::uint8_t> ScaleTable(std::uint32_t Max) {
  std::vector<std::uint8_t> Table(Max > 255 ? 65536 : 256, 255);
  for (std::uint32_t V = 0; V < Max; ++V)
    Table[V] = static_cast<std::uint8_t>(std::nearbyint(static_cast<double>(V) / Max * 255.0));
  return Table;
}

}  // namespace

TPPMGraphic::TPPMGraphic() : TZuridurArGraphic(FormatName) {}

bool TPPMGraphic::CanLoad(TStream& Stream) {
  if (Stream.Remaining() < 11) return false;
  std::int64_t Start = Stream.Position();
  std::uint8_t Head[10];
  Stream.Read(Head, sizeof Head);
  Stream.SetPosition(Start);
  return Head[0] == 'P' && IsMagicDigit(Head[1]) && EndsMagic(Head[2]);
}

// ---------------------------------------------------------------------------
// Character reader

bool TPPMGraphic::Refill() {
  std::int64_t Got = FSourceStream->Read(FReadBuffer.data(), ReadAheadSize);
  if (Got <= 0) return false;
  if (Got < ReadAheadSize) std::memmove(FReadBuffer.data() + ReadAheadSize - Got, FReadBuffer.data(), Got);
  FReadPos = ReadAheadSize - static_cast<std::uint32_t>(Got);
  return true;
}

bool TPPMGraphic::NextChar(std::uint8_t& C) {
  if (FReadPos == ReadAheadSize && !Refill()) return false;
  C = FReadBuffer[FReadPos++];
  return true;
}

std::uint8_t TPPMGraphic::GetChar() {
  std::uint8_t C;
  if (!NextChar(C)) RaiseReadError();
  return C;
}

std::uint8_t TPPMGraphic::CurrentChar() const { return FReadPos < ReadAheadSize ? FReadBuffer[FReadPos] : 0; }

std::string TPPMGraphic::ReadLine() {
  std::string Line;
  bool InComment = false;
  std::uint8_t C;
  while ((C = GetChar()) != '\n' && C != '\r') {
    InComment = InComment || C == '#';
    if (!InComment) Line += static_cast<char>(C);
  }
  if (C == '\r' && CurrentChar() == '\n') ++FReadPos;
  return Line;
}

// The "#" just taken starts a comment: step back onto it so that ReadLine
// keeps none of the comment's text, however long it is.
void TPPMGraphic::SkipComment() {
  --FReadPos;
  ReadLine();
}

std::uint32_t TPPMGraphic::GetNumber() {
  std::uint8_t C = GetChar();
  while (!IsDigit(C)) {
    if (C == '#') SkipComment();
    C = GetChar();
  }
  std::uint32_t Value = 0;
  do {
    std::uint32_t Digit = C - '0';
    if (Value > (std::numeric_limits<std::uint32_t>::max() - Digit) / 10) RaiseImageErrorFmt(gesInvalidImage, {FormatName});
    Value = Value * 10 + Digit;
  } while (NextChar(C) && IsDigit(C));  // a plain file may end right after its last number
  return Value;
}

// A pixel of a plain bitmap: the next digit, each digit a pixel (plain PBM
// needs no whitespace between them).
std::uint8_t TPPMGraphic::GetBit() {
  std::uint8_t C = GetChar();
  while (!IsDigit(C)) {
    if (C == '#') SkipComment();
    C = GetChar();
  }
  return C & 1;
}

void TPPMGraphic::ReadBytes(std::uint8_t* Target, std::size_t Count) {
  std::size_t Buffered = std::min<std::size_t>(Count, ReadAheadSize - FReadPos);
  std::memcpy(Target, FReadBuffer.data() + FReadPos, Buffered);
  FReadPos += static_cast<std::uint32_t>(Buffered);
  Target += Buffered;
  Count -= Buffered;
  if (Count >= ReadAheadSize) {  // large blocks go straight from the stream
    if (FSourceStream->Read(Target, static_cast<std::int64_t>(Count)) != static_cast<std::int64_t>(Count))
      RaiseReadError();
  } else if (Count > 0) {
    if (!Refill() || ReadAheadSize - FReadPos < Count) RaiseReadError();
    std::memcpy(Target, FReadBuffer.data() + FReadPos, Count);
    FReadPos += static_cast<std::uint32_t>(Count);
  }
}

// Rows the character reader holds bytes of are taken from it, the others
// straight from the stream.
std::int64_t TPPMGraphic::ReadRows(std::uint8_t* First, std::ptrdiff_t Stride, std::size_t RowBytes, std::int64_t Count) {
  std::int64_t Row = 0;
  for (; Row < Count && FReadPos < ReadAheadSize; ++Row) {
    if (BytesLeft() < RowBytes) return Row;
    ReadBytes(First + Row * Stride, RowBytes);
  }
  return Row + FSourceStream->ReadRows(First + Row * Stride, Stride, static_cast<std::int64_t>(RowBytes), Count - Row);
}

std::uint64_t TPPMGraphic::BytesLeft() {
  return std::uint64_t(ReadAheadSize - FReadPos) + static_cast<std::uint64_t>(FSourceStream->Remaining());
}

// ---------------------------------------------------------------------------
// Header

bool TPPMGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  FSourceStream = &Stream;
  FReadPos = ReadAheadSize;
  FImageInfo.CompressionKind = ctNone;

  // The magic number stands alone: "P6 640 480 255" on one line is as
  // valid as one field per line.
  if (GetChar() != 'P') return false;
  FMagic = static_cast<char>(GetChar());
  if (!IsMagicDigit(FMagic)) return false;
  std::uint8_t After = GetChar();
  if (!EndsMagic(After)) return false;
  if (After == '#') SkipComment();

  FImageInfo.ImageWidth = GetNumber();
  FImageInfo.ImageHeight = GetNumber();
  const bool Bitmap = FMagic == '1' || FMagic == '4', Color = FMagic == '3' || FMagic == '6';
  FMaxValue = 1;
  if (!Bitmap) {
    FMaxValue = GetNumber();
    if (FMaxValue == 0 || FMaxValue > 65535) RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
  }
  FImageInfo.ColorModel = Color ? csRGB : csIndexed;
  FImageInfo.SampleBits = Bitmap ? 1 : FMaxValue > 255 ? 16 : 8;
  FImageInfo.SampleCount = Color ? 3 : 1;
  FImageInfo.PixelBits = static_cast<std::uint8_t>(FImageInfo.SampleBits * FImageInfo.SampleCount);
  return true;
}

// ---------------------------------------------------------------------------
// Image

void TPPMGraphic::LoadImage(TStream& Stream) {
  StartStage(gesTransfering);
  ReadImageProperties(Stream, 0);  // again from the start: the reader now stands at the raster

  const std::uint32_t Width = FImageInfo.ImageWidth, Height = FImageInfo.ImageHeight;
  const bool Bitmap = FMagic == '1' || FMagic == '4', Raw = FMagic >= '4';
  const std::uint32_t Samples = FImageInfo.SampleCount;
  const std::uint32_t SampleBytes = FMaxValue > 255 ? 2 : 1;

  // A raw row is a fixed number of bytes, a plain sample at least one
  // character.
  const std::size_t RawRowBytes =
      Bitmap ? CheckedSize({(std::uint64_t(Width) + 7) / 8}) : CheckedSize({Width, Samples, SampleBytes});
  const std::uint64_t Needed = Raw ? CheckedSize({RawRowBytes, Height}) : CheckedSize({Width, Height, Samples});

  TColorManager& Colors = FColorEngine;
  Colors.SetSourceColorScheme(FImageInfo.ColorModel);
  Colors.SetSourceSamplesPerPixel(static_cast<std::uint8_t>(Samples));
  Colors.SetSourceBitsPerSample(Bitmap ? 1 : 8);  // samples reach the colour manager scaled to 8 bits
  Colors.SetTargetColorScheme(FImageInfo.ColorModel == csRGB ? csBGR : csIndexed);
  Colors.SetTargetSamplesPerPixel(static_cast<std::uint8_t>(Samples));
  Colors.SetTargetBitsPerSample(Bitmap ? 1 : 8);
  SetPixelFormat(Colors.GetPixelFormat(1));
  if (FImageInfo.ColorModel == csIndexed) SetPalette(Colors.CreateGrayscalePalette(Bitmap));  // a bitmap's 1 is black
  // Every row is written, or the load fails and the rows not reached are
  // cleared then.
  SetImageSize(Width, Height, {Needed, static_cast<std::int64_t>(BytesLeft()), StoredCoding}, TRowFill::TopDown);

  if (Width > 0 && Height > 0) {
    const std::vector<std::uint8_t> Scale = Bitmap || FMaxValue == 255 ? std::vector<std::uint8_t>{} : ScaleTable(FMaxValue);
    // Raw rows of whole bytes go straight into the bitmap: bilevel and grey
    // rows are the bitmap's rows, colour rows only swap red and blue.
    const bool Direct = Raw && SampleBytes == 1 && (Bitmap || Samples == 1 || Scale.empty());
    if (Direct) {
      TRowInPlace Convert;
      if (Samples == 3)
        Convert = [Width](std::uint8_t* Row) { CopySwapped3(Row, Row, Width); };
      else if (!Scale.empty())
        Convert = [&Scale, Width](std::uint8_t* Row) {
          for (std::uint32_t X = 0; X < Width; ++X) Row[X] = Scale[Row[X]];
        };
      auto Read = [this, RawRowBytes](std::uint8_t* First, std::ptrdiff_t Stride, std::int64_t Count) {
        return ReadRows(First, Stride, RawRowBytes, Count);
      };
      if (!ReadRowsInPlace(RawRowBytes, false, Read, Convert)) RaiseReadError();
      return;
    }
    std::vector<std::uint8_t> Row(Colors.SourceRowBytes(Width));
    std::vector<std::uint8_t> Wide(SampleBytes == 2 && Raw ? RawRowBytes : 0);
    const std::size_t RowSamples = std::size_t(Width) * Samples;
    for (std::uint32_t Y = 0; Y < Height; ++Y) {
      if (Bitmap) {
        std::fill(Row.begin(), Row.end(), 0);
        for (std::uint32_t X = 0; X < Width; ++X) Row[X / 8] |= static_cast<std::uint8_t>(GetBit() << (7 - X % 8));
      } else if (!Raw) {
        for (std::size_t I = 0; I < RowSamples; ++I) {
          std::uint32_t V = GetNumber();
          Row[I] = Scale.empty() ? static_cast<std::uint8_t>(std::min<std::uint32_t>(V, 255))
                                 : V < Scale.size() ? Scale[V] : 255;
        }
      } else if (SampleBytes == 2) {
        ReadBytes(Wide.data(), Wide.size());
        for (std::size_t I = 0; I < RowSamples; ++I) Row[I] = Scale[GetUInt16BE(&Wide[2 * I])];
      } else {
        ReadBytes(Row.data(), RowSamples);
        for (std::uint8_t& V : Row) V = Scale[V];
      }
      Colors.ConvertRow({Row.data()}, ScanLine(Y), Width);
      RowDone(Y);
    }
  }
}
