// Resampling speed of Stretch:
//   resample_bench WIDTH HEIGHT NEWWIDTH NEWHEIGHT FILTER THREADS [REPEAT] [alpha]
// FILTER is a number of TResamplingFilter (5: Lanczos 3); THREADS 0 takes one
// per processor. The source is a 24-bit picture (32-bit with alpha) of
// gradients and noise. Prints the best time in milliseconds and the peak
// resident memory of the process.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "BestRun.h"
#include "GraphicColor/Resample.h"

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: resample_bench WIDTH HEIGHT NEWWIDTH NEWHEIGHT FILTER THREADS [REPEAT] [alpha]\n");
    return 2;
  }
  const int Width = std::stoi(argv[1]), Height = std::stoi(argv[2]);
  const int NewWidth = std::stoi(argv[3]), NewHeight = std::stoi(argv[4]);
  const auto Filter = static_cast<TResamplingFilter>(std::stoi(argv[5]));
  const auto Threads = static_cast<unsigned>(std::stoi(argv[6]));
  const int Repeat = argc > 7 ? std::max(1, std::stoi(argv[7])) : 5;
  const bool Alpha = argc > 8 && std::string(argv[8]) == "alpha";

  TBitmap Source;
  Source.SetPixelFormat(Alpha ? pf32bit : pf24bit);
  Source.SetSize(Width, Height);
  if (Alpha) Source.SetAlphaFormat(afDefined);
  std::minstd_rand Random(1);
  for (int Y = 0; Y < Height; ++Y) {
    std::uint8_t* P = Source.ScanLine(Y);
    for (std::size_t I = 0; I < Source.RowBytes(); ++I) P[I] = std::uint8_t((I + Y) / 16 + (Random() & 31));
  }

  const double Best = BestSeconds(Repeat, [&] {
    TBitmap Target;
    Stretch(NewWidth, NewHeight, Filter, Source, Target, Threads);
  });
  std::printf("%.0f ms, peak %.1f MB\n", Best * 1e3, PeakMB());
  return 0;
}
