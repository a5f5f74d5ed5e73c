// Decodes a portable map file several times with TPPMGraphic, as the viewer
// does (from a file stream), and prints the best speed in MB of file per
// second and the peak resident memory of the process.
//   ppm_bench FILE [REPEAT]
#include <algorithm>
#include <cstdio>
#include <string>

#include "BestRun.h"
#include "ZuridurAr/readers/PPM.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ppm_bench FILE [REPEAT]\n");
    return 2;
  }
  const std::string FileName = argv[1];
  const int Repeat = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
  std::int64_t Bytes = 0;
  const double Seconds = BestSeconds(Repeat, [&] {
    TFileStream Stream(FileName, fmOpenRead);
    Bytes = Stream.Size();
    TPPMGraphic Picture;
    Picture.LoadFromStream(Stream);
  });
  PrintSpeedAndPeak(double(Bytes), Seconds);
  return 0;
}
