// libpng as the PNG benchmarks' peer: decodes into 8-bit blue-green-red(-alpha)
// rows, as ours gives them. Included only where libpng-dev was found.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// Decodes one PNG file from opening to its end chunk into a local buffer that is dropped on
// return, so a timed call covers the whole job.
inline void DecodeWithLibpng(const std::string& FileName) {
  std::FILE* File = std::fopen(FileName.c_str(), "rb");
  if (!File) throw std::runtime_error("cannot open " + FileName);
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  // setjmp returns 0 when first called; a libpng error in the calls below jumps back here with a
  // nonzero value.
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    std::fclose(File);
    throw std::runtime_error("libpng failed on " + FileName);
  }
  png_init_io(Png, File);
  png_read_info(Png, Info);
  png_set_scale_16(Png);
  png_set_packing(Png);
  png_set_bgr(Png);
  png_set_interlace_handling(Png);
  // Must follow the png_set calls: it makes the row size below count their effect, so 100 RGB
  // pixels of 16-bit samples take 300 bytes, not 600.
  png_read_update_info(Png, Info);
  const png_uint_32 Height = png_get_image_height(Png, Info);
  const std::size_t RowBytes = png_get_rowbytes(Png, Info);
  std::vector<png_byte> Pixels(RowBytes * Height);
  std::vector<png_bytep> Rows(Height);
  for (png_uint_32 Y = 0; Y < Height; ++Y) Rows[Y] = Pixels.data() + RowBytes * Y;
  png_read_image(Png, Rows.data());
  png_read_end(Png, nullptr);
  png_destroy_read_struct(&Png, &Info, nullptr);
  std::fclose(File);
}
