// Decodes a PNG file several times, as the viewer does (from a file stream),
// with TPNGGraphic or, given --libpng and when built with it, with libpng
// into 8-bit blue-green-red(-alpha) rows as ours gives them; prints the best
// speed in MB of decoded samples (width x height x bytes per pixel as
// stored) per second and the peak resident memory of the process.
//   png_bench FILE [REPEAT] [--libpng]
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BestRun.h"
#include "ZuridurAr/readers/PNG.h"

#ifdef PNG_BENCH_LIBPNG
#include "LibpngDecode.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  const bool Libpng = std::erase(Args, "--libpng") > 0;
  if (Args.empty()) {
    std::fprintf(stderr, "usage: png_bench FILE [REPEAT] [--libpng]\n");
    return 2;
  }
  const std::string FileName = Args[0];
  const int Repeat = Args.size() > 1 ? std::max(1, std::stoi(Args[1])) : 5;
  std::function<void()> Decode = [&] {
    TFileStream Stream(FileName, fmOpenRead);
    TPNGGraphic Picture;
    Picture.LoadFromStream(Stream);
  };
  if (Libpng) {
#ifdef PNG_BENCH_LIBPNG
    Decode = [&] { DecodeWithLibpng(FileName); };
#else
    std::fprintf(stderr, "png_bench: built without libpng\n");
    return 2;
#endif
  }
  TFileStream Stream(FileName, fmOpenRead);
  TPNGGraphic Header;
  if (!Header.ReadImageProperties(Stream, 0)) return 1;
  const TImageProperties& P = Header.ImageProperties();
  const double Bytes = double(P.ImageWidth) * P.ImageHeight * (P.ColorModel == csGA ? 2 : P.SampleCount) * P.SampleBits / 8;

  PrintBestRun(Repeat, double(Bytes), Decode);
  return 0;
}
