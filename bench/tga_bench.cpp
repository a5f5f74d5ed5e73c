// Targa speed with TTargaGraphic, as the viewer and the converter use it:
//   tga_bench decode FILE [REPEAT]           load FILE from a file stream
//   tga_bench encode FILE OUT rle|plain [REPEAT]  load FILE once, save it to OUT
// Prints the best speed in MB per second (of FILE when decoding, of the
// picture's pixels when encoding) and the peak resident memory of the
// process.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "ZuridurAr/readers/Targa.h"

namespace {

// The best time of Repeat runs of Step, in seconds.
double Best(int Repeat, const std::function<void()>& Step) {
  double Best = 1e300;
  for (int I = 0; I < Repeat; ++I) {
    auto Start = std::chrono::steady_clock::now();
    Step();
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  return Best;
}

void Report(double Bytes, double Seconds) {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::printf("%.1f MB/s, peak %.1f MB\n", Bytes / Seconds / 1e6, Usage.ru_maxrss / 1024.0);
}

int Repeats(int argc, char** argv, int Index) { return argc > Index ? std::max(1, std::stoi(argv[Index])) : 5; }

}  // namespace

int main(int argc, char** argv) {
  const std::string Mode = argc > 2 ? argv[1] : "";
  if (Mode == "decode") {
    const std::string FileName = argv[2];
    std::int64_t Bytes = 0;
    double Seconds = Best(Repeats(argc, argv, 3), [&] {
      TFileStream Stream(FileName, fmOpenRead);
      Bytes = Stream.Size();
      TTargaGraphic Picture;
      Picture.LoadFromStream(Stream);
    });
    Report(static_cast<double>(Bytes), Seconds);
    return 0;
  }
  if (Mode == "encode" && argc > 4) {
    TTargaGraphic Picture;
    Picture.LoadFromFile(argv[2]);
    const bool Compressed = std::string(argv[4]) == "rle";
    double Seconds = Best(Repeats(argc, argv, 5), [&] {
      TFileStream Stream(argv[3], fmCreate);
      Picture.SaveToStream(Stream, Compressed);
    });
    Report(double(Picture.Width()) * Picture.Height() * Picture.BitsPerPixel() / 8, Seconds);
    return 0;
  }
  std::fprintf(stderr, "usage: tga_bench decode FILE [REPEAT]\n       tga_bench encode FILE OUT rle|plain [REPEAT]\n");
  return 2;
}
