// One decoder on one file, run several times in a process of its own:
// ours (the reader chosen by the file's extension), or with a flag one of
// the peers, and as the floor of every raw format, a copy of the file into
// fresh pages the size of the decoded picture. Prints the best speed in MB
// of decoded picture per second and the peak resident memory, for
// decode_bench.py.
//   decode_bench FILE REPEAT PICTURE_BYTES [--libpng | --spng | --memcpy]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BestRun.h"
#include "ZuridurAr/readers/PCX.h"
#include "ZuridurAr/readers/PNG.h"
#include "ZuridurAr/readers/PPM.h"
#include "ZuridurAr/readers/Targa.h"

#ifdef DECODE_BENCH_LIBPNG
#include "LibpngDecode.h"
#endif
#ifdef DECODE_BENCH_SPNG
#include <spng.h>
#endif

namespace {

std::unique_ptr<TGraphic> ReaderFor(const std::string& FileName) {
  const std::string Extension = FileName.substr(FileName.rfind('.') + 1);
  if (Extension == "png") return std::make_unique<TPNGGraphic>();
  if (Extension == "ppm" || Extension == "pgm" || Extension == "pbm") return std::make_unique<TPPMGraphic>();
  if (Extension == "tga") return std::make_unique<TTargaGraphic>();
  if (Extension == "pcx") return std::make_unique<TPCXGraphic>();
  if (Extension == "bmp") return std::make_unique<TBitmap>();
  throw std::runtime_error("no reader for " + FileName);
}

// The file's bytes, read once beforehand, copied into memory the size of
// the picture fresh from the system each time: what a raw format's decoder
// cannot beat (the copy and the first touch of every page).
void CopyIntoFreshPages(const std::vector<std::uint8_t>& File, std::size_t PictureBytes) {
  std::unique_ptr<std::uint8_t[]> Pixels(new std::uint8_t[PictureBytes]);
  std::memcpy(Pixels.get(), File.data(), std::min(File.size(), PictureBytes));
  volatile std::uint8_t Last = Pixels[PictureBytes - 1];  // the copy is not optimised away
  (void)Last;
}

std::vector<std::uint8_t> ReadFile(const std::string& FileName) {
  TFileStream Stream(FileName, fmOpenRead);
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(Stream.Size()));
  Stream.ReadBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
  return Data;
}


#ifdef DECODE_BENCH_SPNG
// Into 8-bit red-green-blue(-alpha) pixels: libspng has no blue-first form.
void DecodeWithSpng(const std::string& FileName) {
  std::FILE* File = std::fopen(FileName.c_str(), "rb");
  if (!File) throw std::runtime_error("cannot open " + FileName);
  spng_ctx* Context = spng_ctx_new(0);
  spng_set_png_file(Context, File);
  spng_ihdr Header{};
  spng_get_ihdr(Context, &Header);
  const int Format = Header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  std::size_t Size = 0;
  spng_decoded_image_size(Context, Format, &Size);
  std::unique_ptr<std::uint8_t[]> Pixels(new std::uint8_t[Size]);
  const int Result = spng_decode_image(Context, Pixels.get(), Size, Format, 0);
  spng_ctx_free(Context);
  std::fclose(File);
  if (Result) throw std::runtime_error(std::string("libspng: ") + spng_strerror(Result));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  std::string Peer;
  if (!Args.empty() && Args.back().rfind("--", 0) == 0) {
    Peer = Args.back();
    Args.pop_back();
  }
  if (Args.size() != 3) {
    std::fprintf(stderr, "usage: decode_bench FILE REPEAT PICTURE_BYTES [--libpng | --spng | --memcpy]\n");
    return 2;
  }
  const std::string FileName = Args[0];
  const int Repeat = std::max(1, std::stoi(Args[1]));
  const auto PictureBytes = static_cast<std::size_t>(std::stoull(Args[2]));
  std::function<void()> Decode = [&] {
    std::unique_ptr<TGraphic> Picture = ReaderFor(FileName);
    TFileStream Stream(FileName, fmOpenRead);
    Picture->LoadFromStream(Stream);
  };
  std::vector<std::uint8_t> File;
  if (Peer == "--memcpy") {
    File = ReadFile(FileName);
    Decode = [&] { CopyIntoFreshPages(File, PictureBytes); };
  } else if (Peer == "--libpng") {
#ifdef DECODE_BENCH_LIBPNG
    Decode = [&] { DecodeWithLibpng(FileName); };
#else
    return 3;
#endif
  } else if (Peer == "--spng") {
#ifdef DECODE_BENCH_SPNG
    Decode = [&] { DecodeWithSpng(FileName); };
#else
    return 3;
#endif
  } else if (!Peer.empty()) {
    return 2;
  }
  PrintBestRun(Repeat, double(PictureBytes), Decode);
  return 0;
}
