/*
 * Recognises an SGI file by its 512-byte big-endian header, turns that header into image
 * properties and decodes the planes into a bitmap. ReadImageProperties fills FImageInfo, which
 * LoadImage and its helpers then rely on, so it has to run first. LoadImage sets up the colour
 * manager, reads the row tables of a run-length file, and then for each row gathers one buffer per
 * channel through ReadAndDecode and has ConvertRow merge them into a scanline. EndLoad drops the
 * decoder and its input buffer.
 */
#include "ZuridurAr/readers/SGI.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "GraphicCompression/RunLength.h"
#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TSGIGraphic)

namespace {

constexpr const char* FormatName = "sgi, bw or rgb(a)";
constexpr std::size_t HeaderSize = 512;
constexpr std::uint16_t Magic = 474;
constexpr std::uint8_t RunLengthStorage = 1;
// A run-length packet repeats one sample at most 127 times.
constexpr std::uint64_t LongestRun = 127;

struct TSGIHeader {
  std::uint16_t Magic = 0;
  std::uint8_t Storage = 0;         // 1: run-length coded, else verbatim
  std::uint8_t BytesPerSample = 0;  // 1 or 2
  std::uint16_t Dimension = 0;
  std::uint16_t Width = 0, Height = 0, Channels = 0;
};

TSGIHeader DecodeHeader(const std::uint8_t* B) {
  // The values are listed in the field order of TSGIHeader; reordering the struct would silently
  // mix them up.
  return {GetUInt16BE(B), B[2], B[3], GetUInt16BE(B + 4), GetUInt16BE(B + 6), GetUInt16BE(B + 8),
          GetUInt16BE(B + 10)};
}

TSGIHeader ReadHeader(TStream& Stream) {
  std::array<std::uint8_t, HeaderSize> B;
  Stream.ReadBuffer(B.data(), HeaderSize);
  return DecodeHeader(B.data());
}

TCardinalArray ReadTable(TStream& Stream, std::size_t Count) {
  TCardinalArray Table(Count);
  Stream.ReadBuffer(Table.data(), static_cast<std::int64_t>(Count * 4));
  // Swaps in place: the four file bytes are read before the native value overwrites them.
  for (std::uint32_t& Value : Table) Value = GetUInt32BE(reinterpret_cast<const std::uint8_t*>(&Value));
  return Table;
}

}  // namespace

TSGIGraphic::TSGIGraphic() : TZuridurArGraphic(FormatName) {}

bool TSGIGraphic::CanLoad(TStream& Stream) {
  std::array<std::uint8_t, HeaderSize> B;
  if (!PeekBytes(Stream, B.data(), HeaderSize)) return false;
  const TSGIHeader H = DecodeHeader(B.data());
  return H.Magic == Magic && (H.BytesPerSample == 1 || H.BytesPerSample == 2) && H.Dimension >= 1 &&
         H.Dimension <= 3;
}

bool TSGIGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  const TSGIHeader H = ReadHeader(Stream);
  if (H.Magic != Magic) return false;
  TImageProperties& P = FImageInfo;
  P.ImageOptions = {ioBigEndian};
  P.CompressionKind = H.Storage == RunLengthStorage ? ctRLE : ctNone;
  P.SampleBits = static_cast<std::uint8_t>(8 * H.BytesPerSample);
  P.ImageWidth = H.Width;
  P.ImageHeight = H.Height;
  P.SampleCount = static_cast<std::uint8_t>(H.Channels);
  // Every count other than 3 and 4 becomes csIndexed here, so an unsupported count still gives
  // properties and is refused only in LoadImage.
  P.ColorModel = P.SampleCount == 3 ? csRGB : P.SampleCount == 4 ? csRGBA : csIndexed;
  P.AlphaPresent = P.ColorModel == csRGBA;
  P.PixelBits = static_cast<std::uint8_t>(P.SampleBits * P.SampleCount);
  return true;
}

void TSGIGraphic::ReadRowTables(TStream& Stream) {
  const std::size_t Entries = CheckedSize({FImageInfo.ImageHeight, FImageInfo.SampleCount});
  // Two tables of 4-byte entries: 100 rows of 3 channels make 300 entries and need 2400 bytes.
  // Testing this first keeps a header with huge dimensions from allocating tables the stream
  // cannot fill.
  if (CheckedSize({Entries, 8}) > static_cast<std::uint64_t>(Stream.Remaining()))
    RaiseImageErrorFmt(gesCompressedDataTooShort, {FormatName});
  // All offsets come before all lengths, and both are read from the current position, so the
  // stream must stand right behind the header.
  FRowOffsets = ReadTable(Stream, Entries);
  FRowLengths = ReadTable(Stream, Entries);
  // Offsets count from the header's first byte.
  const std::uint64_t FileSize = static_cast<std::uint64_t>(Stream.Size() - FStartPosition);
  // The sum is taken in 64 bits because two 32-bit values could wrap round and pass the test.
  for (std::size_t I = 0; I < Entries; ++I)
    if (std::uint64_t(FRowOffsets[I]) + FRowLengths[I] > FileSize)
      RaiseImageErrorFmt(gesCompressedDataTooShort, {FormatName});
}

void TSGIGraphic::ReadAndDecode(TStream& Stream, std::span<std::uint8_t* const> Targets, std::uint32_t Row,
                                std::uint32_t SampleBytes) {
  const std::uint32_t Width = FImageInfo.ImageWidth, Height = FImageInfo.ImageHeight;
  const std::size_t RowBytes = std::size_t(Width) * SampleBytes;
  for (std::size_t Channel = 0; Channel < Targets.size(); ++Channel) {
    std::uint8_t* Target = Targets[Channel];
    if (!Target) continue;
    // Planes follow one another, so with 100 rows, row 5 of channel 2 is entry 205. The same index
    // picks a table entry or, in a verbatim file, the row's place behind the header.
    const std::size_t I = Channel * Height + Row;
    if (FRowDecoder) {
      // Lengths are bytes (the tables are checked against the file); a row
      // never uses more than FCodedRow holds, and rows may share their data.
      const std::size_t Length = std::min<std::size_t>(FRowLengths[I], FCodedRow.size());
      Stream.SetPosition(FStartPosition + FRowOffsets[I]);
      Stream.ReadBuffer(FCodedRow.data(), static_cast<std::int64_t>(Length));
      std::memset(Target, 0, RowBytes);  // a row that ends early leaves zeros, not the previous row
      const std::uint8_t* In = FCodedRow.data();
      std::uint8_t* Out = Target;
      // Input is counted in bytes but output in samples, hence Width and not RowBytes. Decode
      // advances the pointers it is given, so it gets copies.
      FRowDecoder->Decode(In, Out, static_cast<std::int32_t>(Length), static_cast<std::int32_t>(Width));
    } else {
      Stream.SetPosition(FStartPosition + static_cast<std::int64_t>(HeaderSize + I * RowBytes));
      Stream.ReadBuffer(Target, static_cast<std::int64_t>(RowBytes));
    }
  }
}

void TSGIGraphic::LoadImage(TStream& Stream) {
  StartStage(gesPreparing);
  // Read again for the raw sample size, and to leave the stream at the tables for ReadRowTables.
  const TSGIHeader H = ReadHeader(Stream);
  const TImageProperties& Info = FImageInfo;
  const bool RunLength = Info.CompressionKind == ctRLE;

  TColorManager& Colors = FColorEngine;
  // Tests the header's byte because SampleBits is cut to 8 bits: 33 bytes per sample would give
  // 264, kept as 8.
  if (H.BytesPerSample != 1 && H.BytesPerSample != 2) Colors.Error(gesInvalidSampleDepth);
  Colors.SourceOptions.Include(coNeedByteSwap);  // 16-bit samples are big-endian
  Colors.SetSourceBitsPerSample(Info.SampleBits);
  Colors.SetTargetBitsPerSample(8);
  Colors.SetSourceSamplesPerPixel(Info.SampleCount);  // two channels, five or more: refused here
  Colors.SetTargetSamplesPerPixel(Info.SampleCount);
  Colors.SetSourceColorScheme(Info.ColorModel);
  Colors.SetTargetColorScheme(Info.ColorModel == csRGB ? csBGR : Info.ColorModel == csRGBA ? csBGRA : csIndexed);
  SetPixelFormat(Colors.GetPixelFormat(1));
  if (Info.ColorModel == csIndexed) SetPalette(Colors.CreateGrayscalePalette(false));
  if (Info.AlphaPresent) SetAlphaFormat(afDefined);

  const std::uint32_t Width = Info.ImageWidth, Height = Info.ImageHeight;
  const std::uint32_t SampleBytes = H.BytesPerSample;
  const std::size_t Channels = Info.SampleCount;
  const std::size_t RowBytes = CheckedSize({Width, SampleBytes});
  const std::size_t Stored = CheckedSize({RowBytes, Height, Channels});
  if (RunLength) {
    ReadRowTables(Stream);
    // The most a row can use: a run of one sample for every sample, and the
    // end code.
    FCodedRow.resize(2 * RowBytes + SampleBytes);
    FRowDecoder = std::make_unique<TSGIRLEDecoder>(Info.SampleBits);
  }
  SetImageSize(Width, Height,
               {Stored, Stream.Remaining(),
                RunLength ? RunCoding(LongestRun * SampleBytes, 2 * SampleBytes) : StoredCoding});

  StartStage(gesTransfering);
  std::vector<std::vector<std::uint8_t>> Planes(Channels, std::vector<std::uint8_t>(RowBytes));
  // Four slots suffice only because larger channel counts were refused above.
  std::array<std::uint8_t*, 4> Targets{};
  std::array<const void*, 4> Sources{};
  // Sources and Targets share the plane buffers, so each row must be converted before the next one
  // is read.
  for (std::size_t C = 0; C < Channels; ++C) Sources[C] = Targets[C] = Planes[C].data();
  for (std::uint32_t R = 0; R < Height; ++R) {
    ReadAndDecode(Stream, std::span(Targets.data(), Channels), R, SampleBytes);
    // Stored row 0 is the bottom one: in a picture 100 rows high it goes to scanline 99.
    Colors.ConvertRow(std::span<const void* const>(Sources.data(), Channels), ScanLine(Height - 1 - R), Width);
    RowDone(R);
  }
}

void TSGIGraphic::EndLoad() {
  // ReadAndDecode takes a decoder's presence to mean run-length data; one left behind would make a
  // later verbatim load on this object decode plain samples.
  FRowDecoder.reset();
  FCodedRow = {};
}
