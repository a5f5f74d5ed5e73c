// Speed of the colour manager's 8-bit YCbCr and CMYK rows into blue-green-red
// (3 bytes a pixel, or 4 with the fourth kept), over a large picture converted
// row by row as a reader does, against a straightforward per-pixel
// floating-point conversion of the same rows, and two yardsticks of memory
// speed: the manager's RGB to BGR rows (a byte shuffle) and copying with
// memcpy as many bytes as the rows write:
//   color_bench [WIDTH HEIGHT [REPEAT]]      default 6000 x 4000, 5 runs
// Prints the best speed of each in megapixels per second.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BestRun.h"
#include "GraphicColor/GraphicColor.h"

namespace {

// Runs are timed in processor time: on a shared machine, time spent waiting
// for a processor would swamp the rows.
double Best(int Repeat, const std::function<void()>& Step) { return BestSeconds(Repeat, Step, TRunClock::Processor); }

std::uint8_t RoundByte(float V) { return static_cast<std::uint8_t>(std::nearbyint(std::clamp(V, 0.0f, 255.0f))); }

void FloatYCbCr(const std::uint8_t* S, std::uint8_t* T, std::uint32_t Count) {
  for (std::uint32_t I = 0; I < Count; ++I, S += 3, T += 3) {
    const float Y = S[0], Cb = S[1] - 128.0f, Cr = S[2] - 128.0f;
    T[0] = RoundByte(Y + 1.772f * Cb);
    T[1] = RoundByte(Y - 0.3441363f * Cb - 0.7141362f * Cr);
    T[2] = RoundByte(Y + 1.402f * Cr);
  }
}

void FloatCMYK(const std::uint8_t* S, std::uint8_t* T, std::uint32_t Count) {
  for (std::uint32_t I = 0; I < Count; ++I, S += 4, T += 3) {
    const float White = 1 - S[3] / 255.0f;
    T[0] = RoundByte(255 * (1 - S[2] / 255.0f) * White);
    T[1] = RoundByte(255 * (1 - S[1] / 255.0f) * White);
    T[2] = RoundByte(255 * (1 - S[0] / 255.0f) * White);
  }
}

struct TCase {
  const char* Name;
  TColorScheme Scheme;
  std::size_t SourceSamples;
  TColorScheme TargetScheme;
  void (*Float)(const std::uint8_t*, std::uint8_t*, std::uint32_t);
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t Width = argc > 2 ? std::stoul(argv[1]) : 6000, Height = argc > 2 ? std::stoul(argv[2]) : 4000;
  const int Repeat = argc > 3 ? std::max(1, std::stoi(argv[3])) : 5;
  const double Megapixels = double(Width) * Height / 1e6;
  std::vector<std::uint8_t> Target(std::size_t(Width) * Height * 4);
  for (const TCase& Case : {TCase{"YCbCr", csYCbCr, 3, csBGR, FloatYCbCr}, TCase{"YCbCr", csYCbCr, 3, csBGRA, nullptr},
                            TCase{"CMYK", csCMYK, 4, csBGR, FloatCMYK}, TCase{"CMYK", csCMYK, 4, csBGRA, nullptr},
                            TCase{"RGB", csRGB, 3, csBGR, nullptr}}) {
    const char* Into = Case.TargetScheme == csBGRA ? "BGRA" : "BGR";
    const std::size_t SourceRow = Width * Case.SourceSamples,
                      TargetRow = std::size_t(Width) * (Case.TargetScheme == csBGRA ? 4 : 3);
    std::vector<std::uint8_t> Source(SourceRow * Height + TargetRow);  // room for the last row's copy
    std::uint32_t Seed = 12345;  // smooth ramps with noise: neither flat nor random
    for (std::size_t I = 0; I < Source.size(); ++I) {
      Seed = Seed * 1103515245 + 12345;
      Source[I] = static_cast<std::uint8_t>(I / 7 % 256 + (Seed >> 28));
    }
    TColorManager CM;
    CM.SetSourceColorScheme(Case.Scheme);
    CM.SetSourceSamplesPerPixel(static_cast<std::uint8_t>(Case.SourceSamples));
    CM.SetTargetColorScheme(Case.TargetScheme);
    const double Ours = Best(Repeat, [&] {
      for (std::uint32_t Y = 0; Y < Height; ++Y)
        CM.ConvertRow({Source.data() + Y * SourceRow}, Target.data() + Y * TargetRow, Width);
    });
    const double Copy = Best(Repeat, [&] {
      for (std::uint32_t Y = 0; Y < Height; ++Y)
        std::memcpy(Target.data() + Y * TargetRow, Source.data() + Y * SourceRow, TargetRow);
    });
    std::printf("%s, %u x %u into %s: ZuridurAr %.0f MP/s, row copy %.0f MP/s", Case.Name, Width, Height, Into,
                Megapixels / Ours, Megapixels / Copy);
    if (Case.Float) {
      const double Float = Best(Repeat, [&] {
        for (std::uint32_t Y = 0; Y < Height; ++Y)
          Case.Float(Source.data() + Y * SourceRow, Target.data() + Y * TargetRow, Width);
      });
      std::printf(", float per pixel %.0f MP/s", Megapixels / Float);
    }
    std::printf("\n");
  }
  return 0;
}
