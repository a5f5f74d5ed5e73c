// 8-bit YCbCr rows against libjpeg's own conversion to RGB, over a grid of
// (Y, Cb, Cr). To get libjpeg's conversion of exact samples, each grid point
// is a flat 8 x 8 block of a JPEG without subsampling and with every
// quantiser 1: a flat block is its DC coefficient alone, which survives the
// transform exactly, and decoding at an eighth of the size gives that
// coefficient back as one pixel. Decoding the same file as YCbCr checks that
// the samples are what the grid says before the RGB pixels are compared.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

#include "GraphicColor/GraphicColor.h"

namespace {

// Y every 15 levels, Cb and Cr every 3: 18 x 86 x 86 points, each axis
// from 0 to 255 inclusive.
constexpr int YStep = 15, ChromaStep = 3;
constexpr std::size_t YLevels = 255 / YStep + 1, ChromaLevels = 255 / ChromaStep + 1;

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void RaiseJpegError(j_common_ptr Info) {
  char Text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, Text);
  throw std::runtime_error(Text);
}

// The grid point of block B: Y slowest, Cr fastest.
std::array<std::uint8_t, 3> GridPoint(std::size_t B) {
  return {static_cast<std::uint8_t>(B / (ChromaLevels * ChromaLevels) * YStep),
          static_cast<std::uint8_t>(B / ChromaLevels % ChromaLevels * ChromaStep),
          static_cast<std::uint8_t>(B % ChromaLevels * ChromaStep)};
}

// 8 x 8 blocks, one per grid point: a row of blocks for every Y.
Bytes FlatBlocks() {
  jpeg_compress_struct C{};
  jpeg_error_mgr Errors{};
  C.err = jpeg_std_error(&Errors);
  Errors.error_exit = RaiseJpegError;
  jpeg_create_compress(&C);
  unsigned char* Data = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Data, &Size);
  C.image_width = 8 * ChromaLevels * ChromaLevels;
  C.image_height = 8 * YLevels;
  C.input_components = 3;
  C.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&C);
  jpeg_set_colorspace(&C, JCS_YCbCr);
  for (int K = 0; K < 3; ++K) C.comp_info[K].h_samp_factor = C.comp_info[K].v_samp_factor = 1;
  jpeg_set_quality(&C, 100, TRUE);
  C.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&C, TRUE);
  const std::size_t Across = C.image_width / 8;
  Bytes Row(std::size_t(C.image_width) * 3);
  while (C.next_scanline < C.image_height) {
    const std::size_t BlockRow = C.next_scanline / 8;
    for (std::size_t X = 0; X < C.image_width; ++X) {
      const auto P = GridPoint(BlockRow * Across + X / 8);
      std::copy(P.begin(), P.end(), Row.begin() + 3 * X);
    }
    JSAMPROW Line = Row.data();
    jpeg_write_scanlines(&C, &Line, 1);
  }
  jpeg_finish_compress(&C);
  jpeg_destroy_compress(&C);
  Bytes File(Data, Data + Size);
  std::free(Data);
  return File;
}

// All pixels of the file decoded at an eighth of its size, as one row.
Bytes Decode(const Bytes& File, J_COLOR_SPACE Space) {
  jpeg_decompress_struct D{};
  jpeg_error_mgr Errors{};
  D.err = jpeg_std_error(&Errors);
  Errors.error_exit = RaiseJpegError;
  jpeg_create_decompress(&D);
  jpeg_mem_src(&D, File.data(), File.size());
  jpeg_read_header(&D, TRUE);
  D.out_color_space = Space;
  D.scale_num = 1;
  D.scale_denom = 8;
  D.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&D);
  Bytes Pixels(std::size_t(D.output_width) * D.output_height * 3);
  while (D.output_scanline < D.output_height) {
    JSAMPROW Line = Pixels.data() + std::size_t(D.output_scanline) * D.output_width * 3;
    jpeg_read_scanlines(&D, &Line, 1);
  }
  jpeg_finish_decompress(&D);
  jpeg_destroy_decompress(&D);
  return Pixels;
}

TEST(YCbCrAgainstLibjpeg, EveryGridPointWithinOneStep) {
  const Bytes File = FlatBlocks();
  const Bytes Samples = Decode(File, JCS_YCbCr);
  const std::size_t Count = Samples.size() / 3;
  ASSERT_EQ(Count, YLevels * ChromaLevels * ChromaLevels);
  for (std::size_t B = 0; B < Count; ++B) {
    const auto P = GridPoint(B);
    ASSERT_TRUE(Samples[3 * B] == P[0] && Samples[3 * B + 1] == P[1] && Samples[3 * B + 2] == P[2]) << B;
  }
  const Bytes Expected = Decode(File, JCS_RGB);

  TColorManager CM;
  CM.SetSourceColorScheme(csYCbCr);
  CM.SetTargetColorScheme(csRGB);
  Bytes Ours(Samples.size());
  CM.ConvertRow({Samples.data()}, Ours.data(), static_cast<std::uint32_t>(Count));

  // The two differ by one step at most, and only where their rounding does:
  // - green: libjpeg rounds -0.34414 (Cb - 128) - 0.71414 (Cr - 128) once, in
  //   16-bit fixed point; the tables round the Cb and the Cr term each on
  //   their own, so the sum may land one away (about a fifth of the points);
  // - blue: at Cb 3 and 253 only, where 1.772 x (Cb - 128) is +-221.5:
  //   libjpeg's fixed-point factor is a little above 1.772 and rounds halves
  //   up, the 32-bit float factor of the tables is a little below;
  // - red: never (1.402 x (Cr - 128) is never that close to a half).
  for (std::size_t I = 0; I < Count; ++I) {
    const auto P = GridPoint(I);
    const int Red = Ours[3 * I] - Expected[3 * I], Green = Ours[3 * I + 1] - Expected[3 * I + 1],
              Blue = Ours[3 * I + 2] - Expected[3 * I + 2];
    ASSERT_TRUE(Red == 0 && std::abs(Green) <= 1 && std::abs(Blue) <= (P[1] == 3 || P[1] == 253 ? 1 : 0))
        << "Y " << int(P[0]) << " Cb " << int(P[1]) << " Cr " << int(P[2]) << ": ours " << int(Ours[3 * I]) << ", "
        << int(Ours[3 * I + 1]) << ", " << int(Ours[3 * I + 2]) << ", libjpeg " << int(Expected[3 * I]) << ", "
        << int(Expected[3 * I + 1]) << ", " << int(Expected[3 * I + 2]);
  }
}

}  // namespace
