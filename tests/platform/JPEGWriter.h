// Flat pictures encoded by libjpeg for the JPEG tests: one pixel repeated
// over Width x Height, with the compressor's settings left to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

// A whole stream, the tables alone, or an abbreviated stream that leans on
// tables sent before it.
enum TJPEGPart { jpWhole, jpTables, jpAbbreviated };

// Pixel holds one sample per input component. Configure runs after
// jpeg_set_defaults, before compression starts.
inline std::vector<std::uint8_t> EncodeFlatJPEG(int Width, int Height, J_COLOR_SPACE Input,
                                                const std::vector<std::uint8_t>& Pixel,
                                                const std::function<void(jpeg_compress_struct&)>& Configure,
                                                TJPEGPart Part = jpWhole) {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Error{};
  Info.err = jpeg_std_error(&Error);
  jpeg_create_compress(&Info);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Buffer, &Size);
  Info.image_width = static_cast<JDIMENSION>(Width);
  Info.image_height = static_cast<JDIMENSION>(Height);
  Info.input_components = static_cast<int>(Pixel.size());
  Info.in_color_space = Input;
  jpeg_set_defaults(&Info);
  Configure(Info);
  if (Part == jpTables) {
    jpeg_write_tables(&Info);
  } else {
    if (Part == jpAbbreviated) jpeg_suppress_tables(&Info, TRUE);
    jpeg_start_compress(&Info, Part == jpWhole);
    std::vector<std::uint8_t> Row;
    for (int X = 0; X < Width; ++X) Row.insert(Row.end(), Pixel.begin(), Pixel.end());
    while (Info.next_scanline < Info.image_height) {
      JSAMPROW Rows[1] = {Row.data()};
      jpeg_write_scanlines(&Info, Rows, 1);
    }
    jpeg_finish_compress(&Info);
  }
  jpeg_destroy_compress(&Info);
  std::vector<std::uint8_t> Result(Buffer, Buffer + Size);
  std::free(Buffer);
  return Result;
}
