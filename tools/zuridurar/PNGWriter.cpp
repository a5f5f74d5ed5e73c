#include "PNGWriter.h"

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/Classes.h"

namespace {

struct TPNGOutput {
  TStream& Stream;
  std::string Error;
};

// libpng reports errors by long jump back to WriteImage; nothing with a
// destructor lives between the two.
[[noreturn]] void OnError(png_structp Png, png_const_charp Message) {
  auto& Output = *static_cast<TPNGOutput*>(png_get_error_ptr(Png));
  if (Output.Error.empty()) Output.Error = Message;
  png_longjmp(Png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp Png, png_bytep Data, png_size_t Length) {
  auto& Output = *static_cast<TPNGOutput*>(png_get_io_ptr(Png));
  bool Failed = false;
  try {
    Output.Stream.WriteBuffer(Data, static_cast<std::int64_t>(Length));
  } catch (const std::exception& E) {
    Output.Error = E.what();
    Failed = true;
  }
  // Outside the handler: a long jump must not leave a live exception behind.
  if (Failed) png_error(Png, "write");
}

void OnFlush(png_structp) {}

struct TRowBuffers {
  std::vector<std::uint8_t> RGBA, RGB;
};

bool WriteImage(png_structp Png, png_infop Info, const TBitmap& Bitmap, bool Alpha, TRowBuffers& Rows,
                const TRowsWritten& Progress) {
  if (setjmp(png_jmpbuf(Png))) return false;
  // Any size a bitmap can have, not libpng's default million pixels a side.
  png_set_user_limits(Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(Bitmap.Width()), static_cast<png_uint_32>(Bitmap.Height()), 8,
               Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    Bitmap.ReadRGBA(Y, Rows.RGBA.data());
    if (!Alpha)
      for (std::size_t X = 0; X < static_cast<std::size_t>(Bitmap.Width()); ++X)
        for (int k = 0; k < 3; ++k) Rows.RGB[3 * X + k] = Rows.RGBA[4 * X + k];
    png_write_row(Png, Alpha ? Rows.RGBA.data() : Rows.RGB.data());
    if (Progress) Progress(Y + 1);
  }
  png_write_end(Png, Info);
  return true;
}

}  // namespace

void WritePNG(const TBitmap& Bitmap, const std::string& FileName, const TRowsWritten& Progress) {
  if (Bitmap.Empty()) throw EWriteError("Une image PNG ne peut pas être vide.");
  const bool Alpha = Bitmap.AlphaFormat() == afDefined || Bitmap.Transparent();
  const auto Width = static_cast<std::size_t>(Bitmap.Width());
  TRowBuffers Rows{std::vector<std::uint8_t>(Width * 4), std::vector<std::uint8_t>(Alpha ? 0 : Width * 3)};
  std::string Error;
  {
    TFileStream Stream(FileName, fmCreate);
    TPNGOutput Output{Stream, {}};
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Output, OnError, OnWarning);
    png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
    if (!Info) {
      png_destroy_write_struct(&Png, nullptr);
      throw std::bad_alloc();
    }
    png_set_write_fn(Png, &Output, OnWrite, OnFlush);
    const bool Written = WriteImage(Png, Info, Bitmap, Alpha, Rows, Progress);
    png_destroy_write_struct(&Png, &Info);
    if (Written) return;
    Error = Output.Error;
  }
  // A half-written PNG would pass for a picture (file managers keep
  // thumbnails); devices and pipes written to are left alone.
  std::error_code Ignored;
  if (std::filesystem::is_regular_file(FileName, Ignored)) std::filesystem::remove(FileName, Ignored);
  throw EWriteError(Error);
}
