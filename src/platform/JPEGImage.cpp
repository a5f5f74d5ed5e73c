// JPEG files through libjpeg (see JPEGGlue.h). Supported: baseline, extended
// and progressive coding, Huffman or arithmetic, restart markers; grey
// (pf8bit with a grey palette), YCbCr and RGB (pf24bit), CMYK and YCCK
// (pf24bit; the values are read as Adobe's inverted form when the file has
// an Adobe APP14 marker). A file that ends early shows what was decoded, as
// common viewers do.
#include "platform/JPEGImage.h"

#include <memory>
#include <vector>

#include "GraphicStrings.h"
#include "platform/JPEGGlue.h"
#include "platform/LoadGuard.h"

DEFINE_GRAPHIC_CLASS(TJPEGImage)

bool TJPEGImage::CanLoad(TStream& Stream) {
  const std::int64_t Start = Stream.Position();
  std::uint8_t Head[3] = {};
  const std::int64_t Read = Stream.Read(Head, sizeof Head);
  Stream.SetPosition(Start);
  return Read == sizeof Head && Head[0] == 0xFF && Head[1] == 0xD8 && Head[2] == 0xFF;
}

namespace {

constexpr const char* FormatName = "JPEG";

[[noreturn]] void Fail() { throw EInvalidGraphic(Format(gesInvalidImage, {FormatName})); }

HPALETTE GreyPalette() {
  TLogPalette Log;
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = MaxPaletteEntries;
  for (int i = 0; i < MaxPaletteEntries; ++i) {
    auto Level = static_cast<std::uint8_t>(i);
    Log.palPalEntry[i] = {Level, Level, Level, 0};
  }
  return CreatePalette(Log);
}

// One CMYK row into blue, green, red: each colour is (1 - ink)(1 - black),
// rounded. Adobe's files store 255 - ink.
void CMYKToBGR(const JSAMPLE* Source, std::uint8_t* Target, JDIMENSION Width, bool Inverted) {
  for (JDIMENSION X = 0; X < Width; ++X, Source += 4, Target += 3) {
    unsigned Flip = Inverted ? 0 : 255;
    unsigned Black = Source[3] ^ Flip;
    for (int C = 0; C < 3; ++C) Target[2 - C] = static_cast<std::uint8_t>(((Source[C] ^ Flip) * Black + 127) / 255);
  }
}

// The smallest n/8 of the picture's size that covers Preferred; libjpeg
// rounds scaled sizes up.
void ChooseScale(jpeg_decompress_struct& Info, TSize Preferred) {
  if (Preferred.cx <= 0 || Preferred.cy <= 0) return;
  auto Scaled = [](JDIMENSION Size, unsigned N) { return (std::uint64_t(Size) * N + 7) / 8; };
  for (unsigned N = 1; N < 8; ++N)
    if (Scaled(Info.image_width, N) >= std::uint64_t(Preferred.cx) &&
        Scaled(Info.image_height, N) >= std::uint64_t(Preferred.cy)) {
      Info.scale_num = N;
      Info.scale_denom = 8;
      return;
    }
}

}  // namespace

void TJPEGImage::LoadFromStream(TStream& Stream) {
  LoadGuarded(*this, FormatName, [&] {
    const auto DataBytes = static_cast<std::uint64_t>(Stream.Remaining());
    auto D = std::make_unique<TJPEGDecompression>();
    jpeg_decompress_struct& Info = D->Info;
    D->ReadFrom(Stream);
    if (!D->Guarded([&] { jpeg_read_header(&Info, TRUE); })) Fail();
    if (!D->AdmitFrame(DataBytes)) Fail();

    bool CMYK = false;
    switch (Info.jpeg_color_space) {
      case JCS_GRAYSCALE: Info.out_color_space = JCS_GRAYSCALE; break;
      case JCS_YCbCr:
      case JCS_RGB: Info.out_color_space = JCS_EXT_BGR; break;
      case JCS_CMYK:
      case JCS_YCCK:
        Info.out_color_space = JCS_CMYK;
        CMYK = true;
        break;
      default: throw EInvalidGraphic(Format(gesInvalidColorFormat, {FormatName}));
    }
    bool Inverted = Info.saw_Adobe_marker;
    ChooseScale(Info, PreferredSize());
    if (!D->Guarded([&] { jpeg_calc_output_dimensions(&Info); })) Fail();
    const JDIMENSION Width = Info.output_width, Height = Info.output_height;
    ReleaseImage();
    SetPixelFormat(Info.out_color_space == JCS_GRAYSCALE ? pf8bit : pf24bit);
    SetSize(Width, Height);  // refuses sizes beyond the limit before libjpeg allocates
    if (PixelFormat() == pf8bit) SetPalette(GreyPalette());
    std::vector<JSAMPLE> CMYKRow(CMYK ? std::size_t(4) * Width : 0);
    if (OnProgress) {
      const TRect Whole = Rect(0, 0, std::int32_t(Width), std::int32_t(Height));
      D->ReportProgress([this, Whole](std::uint8_t Percent) { Progress(psRunning, Percent, false, Whole, ""); });
    }

    bool Decoded = D->Guarded([&] {
      jpeg_start_decompress(&Info);
      if (Info.output_width != Width || Info.output_height != Height) D->Fail();
      while (Info.output_scanline < Info.output_height) {
        std::uint8_t* Line = ScanLine(Info.output_scanline);
        JSAMPROW Row = CMYK ? CMYKRow.data() : Line;
        jpeg_read_scanlines(&Info, &Row, 1);
        if (CMYK) CMYKToBGR(Row, Line, Info.output_width, Inverted);
      }
    });
    if (!Decoded) Fail();
  });
}

void TJPEGImage::SaveToStream(TStream&) { throw EInvalidGraphic(Format(gesUnsupportedImage, {FormatName})); }
