// SGI and RLA decoding speed with TSGIGraphic and TRLAGraphic, as the viewer
// and the converter use them:
//   sgi_rla_bench FILE [REPEAT]   load FILE (.sgi or .rla) from a file stream
// Prints the best speed in MB of file per second and the peak resident
// memory of the process.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "BestRun.h"
#include "ZuridurAr/readers/RLA.h"
#include "ZuridurAr/readers/SGI.h"
#include "platform/SysUtils.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sgi_rla_bench FILE.sgi|FILE.rla [REPEAT]\n");
    return 2;
  }
  const std::string FileName = argv[1];
  const bool RLA = SameText(ExtractFileExt(FileName), ".rla");
  const int Repeat = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
  std::int64_t Bytes = 0;
  const double Seconds = BestSeconds(Repeat, [&] {
    TFileStream Stream(FileName, fmOpenRead);
    Bytes = Stream.Size();
    std::unique_ptr<TZuridurArGraphic> Picture;
    if (RLA)
      Picture = std::make_unique<TRLAGraphic>();
    else
      Picture = std::make_unique<TSGIGraphic>();
    Picture->LoadFromStream(Stream);
  });
  PrintSpeedAndPeak(double(Bytes), Seconds);
  return 0;
}
