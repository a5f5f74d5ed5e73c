// Decodes a portable map file several times with TPPMGraphic, as the viewer
// does (from a file stream), and prints the best speed in MB of file per
// second and the peak resident memory of the process.
//   ppm_bench FILE [REPEAT]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "ZuridurAr/readers/PPM.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ppm_bench FILE [REPEAT]\n");
    return 2;
  }
  const std::string FileName = argv[1];
  const int Repeat = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
  double Best = 1e300;
  std::int64_t Bytes = 0;
  for (int I = 0; I < Repeat; ++I) {
    auto Start = std::chrono::steady_clock::now();
    TFileStream Stream(FileName, fmOpenRead);
    Bytes = Stream.Size();
    TPPMGraphic Picture;
    Picture.LoadFromStream(Stream);
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::printf("%.1f MB/s, peak %.1f MB\n", Bytes / Best / 1e6, Usage.ru_maxrss / 1024.0);
  return 0;
}
