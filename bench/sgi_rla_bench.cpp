// SGI and RLA decoding speed with TSGIGraphic and TRLAGraphic, as the viewer
// and the converter use them:
//   sgi_rla_bench FILE [REPEAT]   load FILE (.sgi or .rla) from a file stream
// Prints the best speed in MB of file per second and the peak resident
// memory of the process.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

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
  double Best = 1e300;
  std::int64_t Bytes = 0;
  for (int I = 0; I < Repeat; ++I) {
    auto Start = std::chrono::steady_clock::now();
    TFileStream Stream(FileName, fmOpenRead);
    Bytes = Stream.Size();
    std::unique_ptr<TZuridurArGraphic> Picture;
    if (RLA)
      Picture = std::make_unique<TRLAGraphic>();
    else
      Picture = std::make_unique<TSGIGraphic>();
    Picture->LoadFromStream(Stream);
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::printf("%.1f MB/s, peak %.1f MB\n", double(Bytes) / Best / 1e6, Usage.ru_maxrss / 1024.0);
  return 0;
}
