// Photoshop decoding speed with TPSDGraphic, as the viewer and the converter
// use it:
//   psd_bench FILE [REPEAT]   load FILE from a file stream
// Prints the best speed in MB of decoded pixels (as the bitmap holds them)
// per second and the peak resident memory of the process.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "ZuridurAr/readers/PSD.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: psd_bench FILE [REPEAT]\n");
    return 2;
  }
  const int Repeat = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
  double Best = 1e300;
  double Bytes = 0;
  for (int I = 0; I < Repeat; ++I) {
    const auto Start = std::chrono::steady_clock::now();
    TFileStream Stream(argv[1], fmOpenRead);
    TPSDGraphic Picture;
    Picture.LoadFromStream(Stream);
    Bytes = double(Picture.Width()) * Picture.Height() * Picture.BitsPerPixel() / 8;
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::printf("%.1f MB/s, peak %.1f MB\n", Bytes / Best / 1e6, Usage.ru_maxrss / 1024.0);
  return 0;
}
