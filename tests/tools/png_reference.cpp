// Writes PNG through libpng with its default settings, for the test that
// compares the tool's own PNG output with libpng's byte for byte:
//   png_reference IN.pam OUT.png rgb|rgba
// IN is a P7 RGB_ALPHA file as `zuridurar convert` writes it; rgb drops the
// alpha samples. Exit 0, or 1 with a message.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool WritePNG(const std::string& FileName, png_uint_32 Width, png_uint_32 Height, bool Alpha,
              std::vector<std::vector<png_byte>>& Rows) {
  std::FILE* File = std::fopen(FileName.c_str(), "wb");
  if (!File) return false;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  bool Written = false;
  if (!setjmp(png_jmpbuf(Png))) {
    png_init_io(Png, File);
    png_set_user_limits(Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(Png, Info, Width, Height, 8, Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(Png, Info);
    for (auto& Row : Rows) png_write_row(Png, Row.data());
    png_write_end(Png, Info);
    Written = true;
  }
  png_destroy_write_struct(&Png, &Info);
  return std::fclose(File) == 0 && Written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: png_reference IN.pam OUT.png rgb|rgba\n";
    return 2;
  }
  std::ifstream In(argv[1], std::ios::binary);
  const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::size_t End = Data.find("ENDHDR\n");
  std::istringstream Header(Data.substr(0, End));
  std::string Word;
  png_uint_32 Width = 0, Height = 0;
  while (Header >> Word)
    if (Word == "WIDTH") Header >> Width;
    else if (Word == "HEIGHT") Header >> Height;
  const bool Alpha = std::strcmp(argv[3], "rgba") == 0;
  const std::size_t Channels = Alpha ? 4 : 3, Pixels = std::size_t(Width) * Height;
  if (End == std::string::npos || Data.size() - End - 7 != 4 * Pixels) {
    std::cerr << argv[1] << ": not a RGB_ALPHA PAM\n";
    return 1;
  }
  std::vector<std::vector<png_byte>> Rows(Height, std::vector<png_byte>(Channels * Width));
  const char* Source = Data.data() + End + 7;
  for (auto& Row : Rows)
    for (std::size_t X = 0; X < Width; ++X, Source += 4) std::memcpy(Row.data() + Channels * X, Source, Channels);
  if (!WritePNG(argv[2], Width, Height, Alpha, Rows)) {
    std::cerr << argv[2] << ": not written\n";
    return 1;
  }
  return 0;
}
