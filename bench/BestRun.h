// The benchmarks' measure: the best of Repeat runs (wall time, or processor
// time where waiting for a processor on a shared machine would swamp what is
// measured), and the process's resident memory.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

enum class TRunClock { Wall, Processor };

// The best time of Repeat runs of Step, in seconds.
inline double BestSeconds(int Repeat, const std::function<void()>& Step, TRunClock Clock = TRunClock::Wall) {
  auto Now = [Clock] {
    if (Clock == TRunClock::Wall)
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec Time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Time);
    return double(Time.tv_sec) + Time.tv_nsec / 1e9;
  };
  double Best = 1e300;
  for (int I = 0; I < Repeat; ++I) {
    const double Start = Now();
    Step();
    Best = std::min(Best, Now() - Start);
  }
  return Best;
}

// A value of /proc/self/status in MB (VmRSS: resident now; VmHWM: the peak).
inline double StatusMB(const std::string& Name) {
  std::ifstream Status("/proc/self/status");
  std::string Key;
  double KB = 0;
  while (Status >> Key) {
    if (Key == Name + ":") {
      Status >> KB;
      break;
    }
    Status.ignore(1 << 10, '\n');
  }
  return KB / 1024;
}

// The process's peak resident memory so far, in MB.
inline double PeakMB() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss / 1024.0;
}

// "speed MB/s, peak MB": Bytes per Seconds and the peak resident memory,
// and when given, the resident memory before the runs.
inline void PrintSpeedAndPeak(double Bytes, double Seconds, std::optional<double> BeforeMB = {}) {
  std::printf("%.1f MB/s, peak %.1f MB", Bytes / Seconds / 1e6, PeakMB());
  if (BeforeMB) std::printf(", before %.1f MB", *BeforeMB);
  std::printf("\n");
}

inline void PrintBestRun(int Repeat, double Bytes, const std::function<void()>& Decode) {
  PrintSpeedAndPeak(Bytes, BestSeconds(Repeat, Decode));
}
