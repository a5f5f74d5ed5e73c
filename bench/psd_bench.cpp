// Photoshop decoding speed with TPSDGraphic, as the viewer and the converter
// use it:
//   psd_bench FILE [REPEAT]   load FILE from a file stream
// Prints the best speed in MB of decoded pixels (as the bitmap holds them)
// per second and the peak resident memory of the process.
#include <algorithm>
#include <cstdio>
#include <string>

#include "BestRun.h"
#include "ZuridurAr/readers/PSD.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: psd_bench FILE [REPEAT]\n");
    return 2;
  }
  const int Repeat = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
  double Bytes = 0;
  const double Seconds = BestSeconds(Repeat, [&] {
    TFileStream Stream(argv[1], fmOpenRead);
    TPSDGraphic Picture;
    Picture.LoadFromStream(Stream);
    Bytes = double(Picture.Width()) * Picture.Height() * Picture.BitsPerPixel() / 8;
  });
  PrintSpeedAndPeak(Bytes, Seconds);
  return 0;
}
