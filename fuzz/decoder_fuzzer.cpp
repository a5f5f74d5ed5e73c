// libFuzzer entry for one TIFF strip decoder, chosen at build time
// (FUZZ_DECODER: mh, mhw, g3, g4, lzw, thunder, jpeg). The first five bytes
// are parameters: the width in pixels (16 bits, little-endian), flags (bit 0
// reversed bit order; bit 1 two-dimensional Group 3 rows, or YCbCr 4:2:0 for
// JPEG; bit 2 three samples a pixel for JPEG and LZW) and the rows of the
// strip (16 bits); the rest is the strip. The output buffer has exactly the
// strip's size, so the sanitizers catch any write beyond it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "GraphicCompression/CCITT.h"
#include "GraphicCompression/LZW.h"
#include "GraphicCompression/TIFFJPEG.h"
#include "GraphicCompression/Thunder.h"
#include "platform/Dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool Quiet = (SetMessageBoxHook([](const std::string&, const std::string&) { return int(idOK); }), true);
  (void)Quiet;
  if (Size < 5) return 0;
  const std::uint32_t Width = (Data[0] | Data[1] << 8) % 4096 + 1;
  const std::uint8_t Flags = Data[2];
  const std::uint32_t Rows = (Data[3] | Data[4] << 8) % 256 + 1;
  const bool Reverse = Flags & 1, Second = Flags & 2;
  const std::uint32_t Samples = (Flags & 4) ? 3 : 1;
  const std::string_view Kind = FUZZ_DECODER;
  std::uint64_t RowBytes = (Width + 7) / 8;
  if (Kind == "lzw" || Kind == "jpeg") RowBytes = std::uint64_t(Width) * Samples;
  if (Kind == "thunder") RowBytes = (Width + 1) / 2;

  TTIFFJPEGFields Fields;
  Fields.ImageWidth = Width;
  Fields.ImageHeight = Fields.RowsPerStrip = Rows;
  Fields.SampleCount = Samples;
  Fields.YCbCr = Second && Samples == 3;
  Fields.SubSampling[0] = Fields.SubSampling[1] = Fields.YCbCr ? 2 : 1;
  Fields.LineBytes = static_cast<std::uint32_t>(RowBytes);
  std::unique_ptr<TDecoder> Decoder;
  if (Kind == "mh" || Kind == "mhw")
    Decoder = std::make_unique<TCCITTMHDecoder>(0, Reverse, Kind == "mhw", Width);
  else if (Kind == "g3")
    Decoder = std::make_unique<TCCITTFax3Decoder>(Second ? 1 : 0, Reverse, false, Width);
  else if (Kind == "g4")
    Decoder = std::make_unique<TCCITTFax4Decoder>(0, Reverse, false, Width);
  else if (Kind == "lzw")
    Decoder = std::make_unique<TTIFFLZWDecoder>();
  else if (Kind == "thunder")
    Decoder = std::make_unique<TThunderDecoder>(Width);
  else
    Decoder = std::make_unique<TTIFFJPEGDecoder>(Fields);

  // The strip in a buffer of its own exact size.
  std::vector<std::uint8_t> In(Data + 5, Data + Size);
  std::vector<std::uint8_t> Out(RowBytes * Rows);
  try {
    Decoder->DecodeInit();
    const std::uint8_t* InCursor = In.data();
    std::uint8_t* OutCursor = Out.data();
    Decoder->Decode(InCursor, OutCursor, static_cast<std::int32_t>(In.size()), static_cast<std::int32_t>(Out.size()));
    Decoder->DecodeEnd();
  } catch (const Exception&) {
  }
  return 0;
}
