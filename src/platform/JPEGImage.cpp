// JPEG files through libjpeg. Supported: baseline, extended and progressive
// coding, Huffman or arithmetic, restart markers; grey (pf8bit with a grey
// palette), YCbCr and RGB (pf24bit), CMYK and YCCK (pf24bit; the values are
// read as Adobe's inverted form when the file has an Adobe APP14 marker).
// A file that ends early shows what was decoded (libjpeg is handed a fake
// end-of-image marker), as common viewers do.
//
// libjpeg reports fatal errors through our error manager, which jumps back
// to the guard around the libjpeg call; no C++ exception ever crosses
// libjpeg's frames, and the code run under a guard owns no objects with
// destructors.
#include "platform/JPEGImage.h"

#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "GraphicStrings.h"
#include "platform/LoadGuard.h"

DEFINE_GRAPHIC_CLASS(TJPEGImage)

namespace {

constexpr const char* FormatName = "JPEG";
// Each progressive scan walks the whole picture: a file with thousands of
// tiny scans would take ages for nothing.
constexpr int MaxScans = 1000;
// libjpeg's own buffers (whole-picture coefficients for progressive files)
// per pixel the bitmap may hold.
constexpr long MemoryPerPixel = 16;

struct TErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

struct TSourceManager {
  jpeg_source_mgr Pub;
  TStream* Stream;
  std::array<JOCTET, 64 * 1024> Buffer;
};

// Everything libjpeg works with for one load; heap-allocated so that its
// address stays put.
struct TDecoder {
  jpeg_decompress_struct Info{};
  TErrorManager Error{};
  TSourceManager Source{};
  jpeg_progress_mgr Progress{};
  ~TDecoder() { jpeg_destroy_decompress(&Info); }
};

[[noreturn]] void ErrorExit(j_common_ptr Info) {
  std::longjmp(reinterpret_cast<TErrorManager*>(Info->err)->Jump, 1);
}

// Warnings (corrupt or missing data) are not fatal and not printed.
void OutputMessage(j_common_ptr) {}

void CheckScanCount(j_common_ptr Info) {
  if (reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number > MaxScans) ErrorExit(Info);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

TSourceManager& SourceOf(j_decompress_ptr Info) { return *reinterpret_cast<TSourceManager*>(Info->src); }

// At the end of the stream (or when it fails) libjpeg gets a warning and an
// end-of-image marker, and finishes the picture with what it has.
boolean FillInputBuffer(j_decompress_ptr Info) noexcept {
  TSourceManager& Source = SourceOf(Info);
  std::int64_t Count = 0;
  try {
    Count = Source.Stream->Read(Source.Buffer.data(), static_cast<std::int64_t>(Source.Buffer.size()));
  } catch (...) {
    Count = 0;
  }
  if (Count <= 0) {
    WARNMS(Info, JWRN_JPEG_EOF);
    Source.Buffer[0] = 0xFF;
    Source.Buffer[1] = JPEG_EOI;
    Count = 2;
  }
  Source.Pub.next_input_byte = Source.Buffer.data();
  Source.Pub.bytes_in_buffer = static_cast<std::size_t>(Count);
  return TRUE;
}

void SkipInputData(j_decompress_ptr Info, long Count) noexcept {
  TSourceManager& Source = SourceOf(Info);
  if (Count <= 0) return;
  if (static_cast<std::size_t>(Count) <= Source.Pub.bytes_in_buffer) {
    Source.Pub.next_input_byte += Count;
    Source.Pub.bytes_in_buffer -= static_cast<std::size_t>(Count);
    return;
  }
  try {
    Source.Stream->Seek(Count - static_cast<long>(Source.Pub.bytes_in_buffer), soCurrent);
  } catch (...) {
    // The next fill finds no data and ends the picture.
  }
  Source.Pub.bytes_in_buffer = 0;
}

// Runs Step; false when libjpeg gave up with a fatal error.
template <class F>
bool Guarded(TDecoder& D, F&& Step) {
  if (setjmp(D.Error.Jump)) return false;
  Step();
  return true;
}

void Fail() { throw EInvalidGraphic(Format(gesInvalidImage, {FormatName})); }

std::unique_ptr<TDecoder> CreateDecoder(TStream& Stream) {
  auto D = std::make_unique<TDecoder>();
  D->Info.err = jpeg_std_error(&D->Error.Pub);
  D->Error.Pub.error_exit = ErrorExit;
  D->Error.Pub.output_message = OutputMessage;
  if (!Guarded(*D, [&] { jpeg_create_decompress(&D->Info); })) Fail();
  D->Source.Stream = &Stream;
  D->Source.Pub.init_source = InitSource;
  D->Source.Pub.fill_input_buffer = FillInputBuffer;
  D->Source.Pub.skip_input_data = SkipInputData;
  D->Source.Pub.resync_to_restart = jpeg_resync_to_restart;
  D->Source.Pub.term_source = TermSource;
  D->Info.src = &D->Source.Pub;
  D->Progress.progress_monitor = CheckScanCount;
  D->Info.progress = &D->Progress;
  D->Info.mem->max_memory_to_use =
      static_cast<long>(std::min<std::int64_t>(TBitmap::PixelLimit(), LONG_MAX / MemoryPerPixel) * MemoryPerPixel);
  return D;
}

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

}  // namespace

void TJPEGImage::LoadFromStream(TStream& Stream) {
  LoadGuarded(*this, FormatName, [&] {
    std::unique_ptr<TDecoder> D = CreateDecoder(Stream);
    jpeg_decompress_struct& Info = D->Info;
    if (!Guarded(*D, [&] { jpeg_read_header(&Info, TRUE); })) Fail();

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
    ReleaseImage();
    SetPixelFormat(Info.out_color_space == JCS_GRAYSCALE ? pf8bit : pf24bit);
    SetSize(Info.image_width, Info.image_height);  // refuses sizes beyond the limit before libjpeg allocates
    if (PixelFormat() == pf8bit) SetPalette(GreyPalette());
    std::vector<JSAMPLE> CMYKRow(CMYK ? std::size_t(4) * Info.image_width : 0);

    bool Decoded = Guarded(*D, [&] {
      jpeg_start_decompress(&Info);
      if (Info.output_width != Info.image_width || Info.output_height != Info.image_height) ErrorExit(
          reinterpret_cast<j_common_ptr>(&Info));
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
