// Separable resampling in fixed point: each source row is filtered across
// into a row of 16-bit values, then each target row is the weighted sum of
// the filtered rows it covers. A thread takes a band of target rows and keeps
// only the filtered rows its next target row needs, so memory stays small
// whatever the size of the source.
//
// Filtered values are the colour (and alpha) times 256. With alpha, colours
// are weighted by their alpha in each pass and divided by the sum of those
// weights, so that clear pixels do not darken their neighbours; each pass
// clamps its results like the common resizers do. Weights are 14-bit
// fractions summing to exactly one, so flat areas stay exact and sums fit
// 32 bits even with the negative lobes of Lanczos and Mitchell.
#include "GraphicColor/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr int WeightBits = 14;
constexpr int WeightOne = 1 << WeightBits;
constexpr std::int32_t FilteredMax = 255 << 8;
// Target rows a thread gets at the least: below that, starting a thread
// costs more than it saves.
constexpr int MinRowsPerThread = 16;

struct TFilterInfo {
  double (*Kernel)(double X);  // X >= 0
  double Support;
};

double Box(double X) { return X <= 0.5 ? 1.0 : 0.0; }
double Triangle(double X) { return X < 1.0 ? 1.0 - X : 0.0; }
double Hermite(double X) { return X < 1.0 ? (2.0 * X - 3.0) * X * X + 1.0 : 0.0; }
double Bell(double X) {
  if (X < 0.5) return 0.75 - X * X;
  if (X < 1.5) return 0.5 * (X - 1.5) * (X - 1.5);
  return 0.0;
}
double Spline(double X) {
  if (X < 1.0) return (0.5 * X - 1.0) * X * X + 2.0 / 3.0;
  if (X < 2.0) return (2.0 - X) * (2.0 - X) * (2.0 - X) / 6.0;
  return 0.0;
}
double Sinc(double X) {
  if (X == 0.0) return 1.0;
  const double PX = std::numbers::pi * X;
  return std::sin(PX) / PX;
}
double Lanczos3(double X) { return X < 3.0 ? Sinc(X) * Sinc(X / 3.0) : 0.0; }
double Mitchell(double X) {
  constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
  if (X < 1.0) return ((12 - 9 * B - 6 * C) * X * X * X + (-18 + 12 * B + 6 * C) * X * X + (6 - 2 * B)) / 6.0;
  if (X < 2.0)
    return ((-B - 6 * C) * X * X * X + (6 * B + 30 * C) * X * X + (-12 * B - 48 * C) * X + (8 * B + 24 * C)) / 6.0;
  return 0.0;
}

TFilterInfo FilterInfo(TResamplingFilter Filter) {
  switch (Filter) {
    case sfBox: return {Box, 0.5};
    case sfTriangle: return {Triangle, 1.0};
    case sfHermite: return {Hermite, 1.0};
    case sfBell: return {Bell, 1.5};
    case sfSpline: return {Spline, 2.0};
    case sfLanczos3: return {Lanczos3, 3.0};
    case sfMitchell: return {Mitchell, 2.0};
  }
  throw Exception("Unknown resampling filter");
}

// For each target position, the first source position it takes and its
// weights; every target position has Stride weight slots.
struct TContributions {
  std::vector<int> Start, Count;
  std::vector<std::int32_t> Weights;
  int Stride = 0;
  const std::int32_t* WeightsOf(int I) const { return Weights.data() + std::size_t(I) * std::size_t(Stride); }
};

TContributions Contributions(int SourceSize, int TargetSize, const TFilterInfo& Filter) {
  const double Factor = double(TargetSize) / SourceSize;
  // Reducing widens the filter over the source so that it averages what
  // falls between two target pixels; below half a pixel it takes the
  // nearest one.
  double Scale = std::max(1.0 / Factor, 1.0);
  double Support = Scale * Filter.Support;
  if (Support < 0.5) {
    Support = 0.5;
    Scale = 1.0;
  }
  TContributions C;
  C.Stride = static_cast<int>(2.0 * Support + 3.0);
  C.Start.resize(TargetSize);
  C.Count.resize(TargetSize);
  C.Weights.assign(std::size_t(TargetSize) * std::size_t(C.Stride), 0);
  std::vector<double> Raw(C.Stride);
  for (int I = 0; I < TargetSize; ++I) {
    const double Centre = (I + 0.5) / Factor + 1e-12;
    const int Start = static_cast<int>(std::max(Centre - Support + 0.5, 0.0));
    const int Stop = static_cast<int>(std::min(Centre + Support + 0.5, double(SourceSize)));
    const int Count = std::clamp(Stop - Start, 1, C.Stride);
    double Sum = 0;
    for (int N = 0; N < Count; ++N) Sum += Raw[N] = Filter.Kernel(std::fabs((Start + N - Centre + 0.5) / Scale));
    if (Sum == 0) {
      Raw.assign(C.Stride, 0.0);
      Raw[0] = Sum = 1;
    }
    std::int32_t* W = C.Weights.data() + std::size_t(I) * std::size_t(C.Stride);
    std::int32_t Total = 0;
    int Largest = 0;
    for (int N = 0; N < Count; ++N) {
      W[N] = static_cast<std::int32_t>(std::lround(Raw[N] / Sum * WeightOne));
      Total += W[N];
      if (W[N] > W[Largest]) Largest = N;
    }
    // Rounding leftovers go to the heaviest weight: the sum is exactly one.
    W[Largest] += WeightOne - Total;
    C.Start[I] = std::min(Start, SourceSize - 1);
    C.Count[I] = Count;
  }
  return C;
}

template <class T>
T Clamp(std::int32_t V, std::int32_t High) {
  return static_cast<T>(std::clamp<std::int32_t>(V, 0, High));
}

// Filters one row across: Channels values per target pixel from pixels of
// Stride values of Source. Shift brings the sums to the filtered scale.
template <class TSample, int Stride, int Channels, int Shift, std::int32_t High>
void FilterAcross(const TSample* Source, const TContributions& C, std::uint16_t* Target) {
  constexpr std::int32_t Half = Shift > 0 ? 1 << (Shift - 1) : 0;
  const int Width = static_cast<int>(C.Start.size());
  for (int X = 0; X < Width; ++X, Target += Channels) {
    const TSample* P = Source + std::size_t(C.Start[X]) * Stride;
    const std::int32_t* W = C.WeightsOf(X);
    std::int32_t Sum[Channels] = {};
    for (int N = 0, Count = C.Count[X]; N < Count; ++N, P += Stride)
      for (int K = 0; K < Channels; ++K) Sum[K] += W[N] * P[K];
    for (int K = 0; K < Channels; ++K) Target[K] = Clamp<std::uint16_t>((Sum[K] + Half) >> Shift, High);
  }
}

// The same with alpha: Source is blue, green, red, alpha bytes.
void FilterAcrossAlpha(const std::uint8_t* Source, const TContributions& C, std::uint16_t* Target) {
  const int Width = static_cast<int>(C.Start.size());
  for (int X = 0; X < Width; ++X, Target += 4) {
    const std::uint8_t* P = Source + std::size_t(C.Start[X]) * 4;
    const std::int32_t* W = C.WeightsOf(X);
    std::int32_t Sum[3] = {}, Alpha = 0;
    for (int N = 0, Count = C.Count[X]; N < Count; ++N, P += 4) {
      const std::int32_t WA = W[N] * P[3];
      Alpha += WA;
      for (int K = 0; K < 3; ++K) Sum[K] += WA * P[K];
    }
    for (int K = 0; K < 3; ++K)
      Target[K] = Alpha > 0 ? static_cast<std::uint16_t>(std::clamp<std::int64_t>((std::int64_t(Sum[K]) * 256 + Alpha / 2) / Alpha, 0, FilteredMax)) : 0;
    Target[3] = Clamp<std::uint16_t>((Alpha + (1 << (WeightBits - 9))) >> (WeightBits - 8), FilteredMax);
  }
}

// How the rows of one source are read and filtered across.
class TRowSource {
public:
  explicit TRowSource(const TBitmap& Bitmap) : FBitmap(Bitmap) {
    const bool Keyed = Bitmap.Transparent();
    if (Bitmap.PixelFormat() == pf24bit && !Keyed)
      FKind = kBGR;
    else if (Bitmap.PixelFormat() == pf32bit && !Keyed)
      FKind = Bitmap.AlphaFormat() == afDefined ? kBGRA : kBGRX;
    else
      FKind = kOther;
    FAlpha = Keyed || (Bitmap.PixelFormat() == pf32bit && Bitmap.AlphaFormat() == afDefined);
  }

  bool Alpha() const { return FAlpha; }
  int Channels() const { return FAlpha ? 4 : 3; }

  // The scratch row one thread needs.
  struct TScratch {
    std::vector<std::uint8_t> Bytes;
  };
  TScratch MakeScratch() const {
    TScratch S;
    if (FKind == kOther) S.Bytes.resize(4 * std::size_t(FBitmap.Width()));
    return S;
  }

  void Filter(int Row, const TContributions& C, TScratch& S, std::uint16_t* Target) const {
    const std::uint8_t* Pixels = FBitmap.ScanLine(Row);
    if (FKind == kOther) {
      // Red first from the bitmap's own reading; swapped to blue first.
      FBitmap.ReadRGBA(Row, S.Bytes.data());
      for (std::size_t I = 0; I < S.Bytes.size(); I += 4) std::swap(S.Bytes[I], S.Bytes[I + 2]);
      Pixels = S.Bytes.data();
    }
    if (FAlpha)
      FilterAcrossAlpha(Pixels, C, Target);
    else if (FKind == kBGR)
      FilterAcross<std::uint8_t, 3, 3, WeightBits - 8, FilteredMax>(Pixels, C, Target);
    else
      FilterAcross<std::uint8_t, 4, 3, WeightBits - 8, FilteredMax>(Pixels, C, Target);
  }

private:
  enum { kBGR, kBGRX, kBGRA, kOther } FKind;
  const TBitmap& FBitmap;
  bool FAlpha;
};

constexpr int DownShift = WeightBits + 8;

// One target row from filtered rows without alpha: plain weighted sums.
void FilterDown(const std::uint16_t* const* Rows, const std::int32_t* W, int Count, std::size_t RowValues,
                std::vector<std::int32_t>& Sum, std::uint8_t* Target) {
  std::fill(Sum.begin(), Sum.end(), 0);
  for (int N = 0; N < Count; ++N) {
    const std::uint16_t* Row = Rows[N];
    const std::int32_t Weight = W[N];
    for (std::size_t I = 0; I < RowValues; ++I) Sum[I] += Weight * Row[I];
  }
  for (std::size_t I = 0; I < RowValues; I += 3, Target += 4) {
    for (int K = 0; K < 3; ++K) Target[K] = Clamp<std::uint8_t>((Sum[I + K] + (1 << (DownShift - 1))) >> DownShift, 255);
    Target[3] = 255;
  }
}

// With alpha: colours weighted by alpha, the sums in 64 bits.
void FilterDownAlpha(const std::uint16_t* const* Rows, const std::int32_t* W, int Count, std::size_t RowValues,
                     std::vector<std::int64_t>& Sum, std::uint8_t* Target) {
  std::fill(Sum.begin(), Sum.end(), 0);
  for (int N = 0; N < Count; ++N) {
    const std::uint16_t* Row = Rows[N];
    const std::int64_t Weight = W[N];
    for (std::size_t I = 0; I < RowValues; I += 4) {
      const std::int64_t WA = Weight * Row[I + 3];
      Sum[I + 3] += WA;
      for (int K = 0; K < 3; ++K) Sum[I + K] += WA * Row[I + K];
    }
  }
  for (std::size_t I = 0; I < RowValues; I += 4, Target += 4) {
    const std::int64_t Alpha = Sum[I + 3];
    for (int K = 0; K < 3; ++K)
      Target[K] = Alpha > 0 ? static_cast<std::uint8_t>(std::clamp<std::int64_t>((Sum[I + K] + Alpha * 128) / (Alpha * 256), 0, 255)) : 0;
    Target[3] = static_cast<std::uint8_t>(std::clamp<std::int64_t>((Alpha + (1 << (DownShift - 1))) >> DownShift, 0, 255));
  }
}

struct TJob {
  const TRowSource& Rows;
  const TContributions& Across;
  const TContributions& Down;
  TBitmap& Target;
  std::stop_token Stop;
  TBitmap* Spent;  // a source whose rows are given back once passed, or null
};

// Target rows First .. Last-1. The filtered rows of the source live in a
// window that slides down with the target row. With a spent source, the
// band gives back the source rows it has passed, but only those no other
// band reads: from the end of the band above to the start of the band below.
void StretchBand(const TJob& Job, int First, int Last) {
  const int Width = Job.Target.Width();
  const std::size_t RowValues = std::size_t(Width) * std::size_t(Job.Rows.Channels());
  const int Capacity = Job.Down.Stride + 32;
  std::vector<std::uint16_t> Window(RowValues * std::size_t(Capacity));
  std::vector<std::int32_t> Sum(Job.Rows.Alpha() ? 0 : RowValues);
  std::vector<std::int64_t> AlphaSum(Job.Rows.Alpha() ? RowValues : 0);
  std::vector<const std::uint16_t*> Rows(std::size_t(Job.Down.Stride));
  TRowSource::TScratch Scratch = Job.Rows.MakeScratch();
  int WindowFirst = Job.Down.Start[First], WindowLast = WindowFirst;
  auto RowOf = [&](int SourceRow) { return Window.data() + std::size_t(SourceRow - WindowFirst) * RowValues; };
  const int SourceRows = Job.Spent ? Job.Spent->Height() : 0;
  int Spent = First > 0 ? Job.Down.Start[First - 1] + Job.Down.Count[First - 1] : 0;
  const int SpentLimit = Last < Job.Target.Height() ? Job.Down.Start[Last] : SourceRows;

  for (int Y = First; Y < Last; ++Y) {
    if (Job.Stop.stop_requested()) throw EAbort();
    const int Start = Job.Down.Start[Y], Stop = Start + Job.Down.Count[Y];
    if (Stop - WindowFirst > Capacity) {
      const int Kept = std::max(WindowLast - Start, 0);
      if (Kept > 0) std::memmove(Window.data(), RowOf(Start), std::size_t(Kept) * RowValues * sizeof(std::uint16_t));
      WindowFirst = Start;
      WindowLast = Start + Kept;
    }
    for (; WindowLast < Stop; ++WindowLast) Job.Rows.Filter(WindowLast, Job.Across, Scratch, RowOf(WindowLast));

    for (int N = 0; N < Stop - Start; ++N) Rows[std::size_t(N)] = RowOf(Start + N);
    if (Job.Rows.Alpha())
      FilterDownAlpha(Rows.data(), Job.Down.WeightsOf(Y), Stop - Start, RowValues, AlphaSum, Job.Target.ScanLine(Y));
    else
      FilterDown(Rows.data(), Job.Down.WeightsOf(Y), Stop - Start, RowValues, Sum, Job.Target.ScanLine(Y));
    if (Job.Spent) {
      const int Passed = std::min(Y + 1 < Last ? Job.Down.Start[Y + 1] : SourceRows, SpentLimit);
      if (Passed > Spent) Spent = Job.Spent->DiscardRows(Spent, Passed);
    }
  }
}

void StretchFrom(int NewWidth, int NewHeight, TResamplingFilter Filter, const TBitmap& Source, TBitmap* Spent,
                 TBitmap& Target, unsigned Threads, std::stop_token Stop) {
  if (&Source == &Target) throw Exception("Stretch needs a target other than its source");
  const TFilterInfo Info = FilterInfo(Filter);
  const TRowSource Rows(Source);
  Target.ReleaseImage();
  if (Source.Empty() || NewWidth <= 0 || NewHeight <= 0) return;
  Target.SetPixelFormat(pf32bit);
  Target.SetSize(NewWidth, NewHeight);
  Target.SetAlphaFormat(Rows.Alpha() ? afDefined : afIgnored);

  const TContributions Across = Contributions(Source.Width(), NewWidth, Info);
  const TContributions Down = Contributions(Source.Height(), NewHeight, Info);
  // A copy made from a spent source takes small pages: each band's first
  // row would otherwise bring in a whole huge page of copy before the
  // source gives any back, the peak of the pair.
  if (Spent) Target.UseSmallPages();
  const TJob Job{Rows, Across, Down, Target, std::move(Stop), Spent};

  if (Threads == 0) Threads = std::max(1u, std::thread::hardware_concurrency());
  const int Count = std::clamp(NewHeight / MinRowsPerThread, 1, static_cast<int>(Threads));
  std::vector<std::exception_ptr> Failures(Count);
  std::vector<std::jthread> Workers;
  auto Band = [&](int I) {
    try {
      StretchBand(Job, int(std::int64_t(NewHeight) * I / Count), int(std::int64_t(NewHeight) * (I + 1) / Count));
    } catch (...) {
      Failures[I] = std::current_exception();
    }
  };
  for (int I = 1; I < Count; ++I) Workers.emplace_back(Band, I);
  Band(0);
  Workers.clear();
  for (const std::exception_ptr& F : Failures)
    if (F) {
      Target.ReleaseImage();
      std::rethrow_exception(F);
    }
}

}  // namespace

void Stretch(int NewWidth, int NewHeight, TResamplingFilter Filter, const TBitmap& Source, TBitmap& Target,
             unsigned Threads, std::stop_token Stop) {
  StretchFrom(NewWidth, NewHeight, Filter, Source, nullptr, Target, Threads, std::move(Stop));
}

void StretchSpending(int NewWidth, int NewHeight, TResamplingFilter Filter, TBitmap& Source, TBitmap& Target,
                     unsigned Threads, std::stop_token Stop) {
  try {
    StretchFrom(NewWidth, NewHeight, Filter, Source, &Source, Target, Threads, std::move(Stop));
  } catch (...) {
    Source.ReleaseImage();
    throw;
  }
  Source.ReleaseImage();
}
