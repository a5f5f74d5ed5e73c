// The decode benchmarks' measure: the best of Repeat runs, printed as MB of
// decoded picture per second with the process's peak resident memory.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

inline void PrintBestRun(int Repeat, double PictureBytes, const std::function<void()>& Decode) {
  double Best = 1e300;
  for (int I = 0; I < Repeat; ++I) {
    auto Start = std::chrono::steady_clock::now();
    Decode();
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::printf("%.1f MB/s, peak %.1f MB\n", PictureBytes / Best / 1e6, Usage.ru_maxrss / 1024.0);
}
