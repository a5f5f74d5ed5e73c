// Resampling against ImageMagick's filters of the same names, and the
// properties a picture viewer relies on: flat areas stay flat, a size kept
// keeps the pixels where the filter allows, every pixel format reads alike,
// threads do not change the result, clear pixels do not darken others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "GraphicColor/Resample.h"

namespace {

struct TFilterName {
  TResamplingFilter Filter;
  const char* Magick;  // ImageMagick's name for the same kernel
};
const TFilterName Filters[] = {
    {sfBox, "Box"},           {sfTriangle, "Triangle"}, {sfHermite, "Hermite"},   {sfBell, "Quadratic"},
    {sfSpline, "Spline"},     {sfLanczos3, "Lanczos"},  {sfMitchell, "Mitchell"},
};

// Smooth gradients, hard edges and noise, so that every lobe of a kernel
// shows; with Alpha a ramp of alpha crossing the picture and clear corners.
void TestPicture(TBitmap& B, int Width, int Height, bool Alpha, unsigned Seed = 1) {
  std::mt19937 Random(Seed);
  B.SetPixelFormat(pf32bit);
  B.SetSize(Width, Height);
  if (Alpha) B.SetAlphaFormat(afDefined);
  for (int Y = 0; Y < Height; ++Y) {
    std::uint8_t* P = B.ScanLine(Y);
    for (int X = 0; X < Width; ++X, P += 4) {
      const bool Edge = (X / 7 + Y / 5) % 2 == 0;
      P[0] = std::uint8_t(X * 255 / Width);
      P[1] = Edge ? 230 : 20;
      P[2] = std::uint8_t(Random() & 0xFF);
      P[3] = Alpha ? std::uint8_t((X + Y) * 255 / (Width + Height)) : 0x5A;  // junk when not alpha
    }
  }
}

// Red, green, blue (and alpha) bytes of every pixel, top row first.
std::vector<std::uint8_t> Bytes(const TBitmap& B, bool Alpha) {
  std::vector<std::uint8_t> Out, Row(std::size_t(B.Width()) * 4);
  for (int Y = 0; Y < B.Height(); ++Y) {
    B.ReadRGBA(Y, Row.data());
    for (std::size_t I = 0; I < Row.size(); I += 4) Out.insert(Out.end(), Row.begin() + I, Row.begin() + I + (Alpha ? 4 : 3));
  }
  return Out;
}

class TWorkFolder {
public:
  TWorkFolder() {
    std::string Template = (std::filesystem::temp_directory_path() / "resample-XXXXXX").string();
    if (!mkdtemp(Template.data())) throw std::runtime_error("no temporary folder");
    FPath = Template;
  }
  ~TWorkFolder() { std::filesystem::remove_all(FPath); }
  std::string operator/(const char* Name) const { return FPath + "/" + Name; }

private:
  std::string FPath;
};

bool HaveMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// ImageMagick's resize of the raw bytes: raw files carry no colour space, so
// it filters the values as they are, like Stretch.
std::vector<std::uint8_t> MagickStretch(const std::vector<std::uint8_t>& In, int Width, int Height, bool Alpha,
                                        const char* Filter, int NewWidth, int NewHeight) {
  TWorkFolder Work;
  const char* Kind = Alpha ? "rgba" : "rgb";
  {
    std::ofstream(Work / "in.raw", std::ios::binary).write(reinterpret_cast<const char*>(In.data()), std::streamsize(In.size()));
  }
  const std::string Command = "convert -size " + std::to_string(Width) + "x" + std::to_string(Height) + " -depth 8 " +
                              Kind + ":" + (Work / "in.raw") + " -filter " + Filter + " -resize " +
                              std::to_string(NewWidth) + "x" + std::to_string(NewHeight) + "! -depth 8 " + Kind + ":" +
                              (Work / "out.raw");
  if (std::system(Command.c_str()) != 0) throw std::runtime_error("convert failed: " + Command);
  std::ifstream Out(Work / "out.raw", std::ios::binary);
  return {std::istreambuf_iterator<char>(Out), std::istreambuf_iterator<char>()};
}

struct TSizeCase {
  const char* Name;
  int Width, Height, NewWidth, NewHeight;
};
const TSizeCase Sizes[] = {
    {"reduced by an uneven factor", 97, 61, 29, 17},
    {"enlarged", 23, 19, 61, 50},
    {"wider and lower", 40, 60, 97, 21},
    {"reduced to one pixel", 33, 20, 1, 1},
};

TEST(Stretch, AgreesWithImageMagickWithinOneStep) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  for (bool Alpha : {false, true})
    for (const TSizeCase& S : Sizes) {
      TBitmap Source;
      TestPicture(Source, S.Width, S.Height, Alpha);
      for (const TFilterName& F : Filters) {
        SCOPED_TRACE(std::string(S.Name) + ", " + F.Magick + (Alpha ? ", alpha" : ""));
        TBitmap Target;
        Stretch(S.NewWidth, S.NewHeight, F.Filter, Source, Target);
        ASSERT_EQ(Target.Width(), S.NewWidth);
        ASSERT_EQ(Target.Height(), S.NewHeight);
        const std::vector<std::uint8_t> Ours = Bytes(Target, Alpha);
        const std::vector<std::uint8_t> Theirs =
            MagickStretch(Bytes(Source, Alpha), S.Width, S.Height, Alpha, F.Magick, S.NewWidth, S.NewHeight);
        ASSERT_EQ(Ours.size(), Theirs.size());
        const int Channels = Alpha ? 4 : 3;
        int Worst = 0;
        for (std::size_t I = 0; I < Ours.size(); I += Channels)
          for (int K = 0; K < Channels; ++K) {
            // Colours of nearly clear pixels are divided by a tiny alpha,
            // which magnifies the rounding of both sides.
            if (Alpha && K < 3 && Theirs[I + 3] < 32) continue;
            Worst = std::max(Worst, std::abs(int(Ours[I + K]) - int(Theirs[I + K])));
          }
        EXPECT_LE(Worst, 1);
      }
    }
}

TEST(Stretch, FlatColourStaysExact) {
  TBitmap Source;
  Source.SetPixelFormat(pf32bit);
  Source.SetSize(37, 23);
  Source.SetAlphaFormat(afDefined);
  for (int Y = 0; Y < 23; ++Y)
    for (int X = 0; X < 37; ++X) std::memcpy(Source.ScanLine(Y) + 4 * X, "\x11\x80\xFE\xC8", 4);
  for (const TFilterName& F : Filters)
    for (const TSizeCase& S : Sizes) {
      SCOPED_TRACE(std::string(F.Magick) + ", " + S.Name);
      TBitmap Target;
      Stretch(S.NewWidth, S.NewHeight, F.Filter, Source, Target);
      for (int Y = 0; Y < S.NewHeight; ++Y)
        for (int X = 0; X < S.NewWidth; ++X) ASSERT_EQ(std::memcmp(Target.ScanLine(Y) + 4 * X, "\x11\x80\xFE\xC8", 4), 0);
    }
}

TEST(Stretch, TheSameSizeKeepsThePixelsOfInterpolatingFilters) {
  TBitmap Source;
  TestPicture(Source, 31, 17, true);
  for (TResamplingFilter Filter : {sfBox, sfTriangle, sfHermite, sfLanczos3}) {
    SCOPED_TRACE(Filter);
    TBitmap Target;
    Stretch(31, 17, Filter, Source, Target);
    for (int Y = 0; Y < 17; ++Y)
      for (int X = 0; X < 31; ++X) {
        const std::uint8_t* S = Source.ScanLine(Y) + 4 * X;
        const std::uint8_t* T = Target.ScanLine(Y) + 4 * X;
        ASSERT_EQ(T[3], S[3]) << X << "," << Y;
        // A colour only counts where alpha keeps it.
        if (S[3] > 0)
          for (int K = 0; K < 3; ++K) ASSERT_EQ(T[K], S[K]) << X << "," << Y;
      }
  }
}

// Every pixel format reads as its colours and alpha: stretching it gives
// what stretching those colours as 32-bit pixels gives.
TEST(Stretch, EveryPixelFormatReadsAsItsColours) {
  struct TCase {
    TPixelFormat Format;
    bool Alpha, Keyed;
  } const Cases[] = {
      {pf1bit, false, false},  {pf4bit, false, false},  {pf8bit, false, false}, {pf8bit, false, true},
      {pf15bit, false, false}, {pf16bit, false, false}, {pf24bit, false, false}, {pf24bit, false, true},
      {pf32bit, false, false}, {pf32bit, true, false},  {pf32bit, true, true},
  };
  std::mt19937 Random(7);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "format " << C.Format << (C.Alpha ? " alpha" : "") << (C.Keyed ? " keyed" : ""));
    TBitmap Source;
    Source.SetPixelFormat(C.Format);
    Source.SetSize(45, 21);
    if (C.Alpha) Source.SetAlphaFormat(afDefined);
    for (int Y = 0; Y < 21; ++Y)
      for (std::size_t I = 0; I < Source.RowBytes(); ++I) Source.ScanLine(Y)[I] = std::uint8_t(Random() & 0x3F);
    Source.SetTransparent(C.Keyed);

    TBitmap Plain;
    Plain.SetPixelFormat(pf32bit);
    Plain.SetSize(45, 21);
    const bool Alpha = C.Alpha || C.Keyed;
    if (Alpha) Plain.SetAlphaFormat(afDefined);
    std::vector<std::uint8_t> Row(45 * 4);
    for (int Y = 0; Y < 21; ++Y) {
      Source.ReadRGBA(Y, Row.data());
      for (int X = 0; X < 45; ++X) {
        std::uint8_t* P = Plain.ScanLine(Y) + 4 * X;
        P[0] = Row[4 * X + 2], P[1] = Row[4 * X + 1], P[2] = Row[4 * X], P[3] = Row[4 * X + 3];
      }
    }
    TBitmap Ours, Expected;
    Stretch(19, 30, sfMitchell, Source, Ours);
    Stretch(19, 30, sfMitchell, Plain, Expected);
    EXPECT_EQ(Ours.AlphaFormat(), Alpha ? afDefined : afIgnored);
    EXPECT_EQ(Bytes(Ours, true), Bytes(Expected, true));
  }
}

TEST(Stretch, ThreadsShareTheRowsWithoutChangingThem) {
  // A strong reduction slides the window of filtered rows many times.
  TBitmap Source;
  TestPicture(Source, 300, 900, false, 3);
  for (TResamplingFilter Filter : {sfBox, sfLanczos3}) {
    TBitmap One, Many;
    Stretch(71, 97, Filter, Source, One, 1);
    Stretch(71, 97, Filter, Source, Many, 5);
    EXPECT_EQ(Bytes(One, true), Bytes(Many, true));
  }
}

// A spent source gives back rows while the threads still read others; a
// row given back too early would read as zeros in the copy. The picture
// spans several huge pages, and enlargements make the bands share rows.
TEST(Stretch, SpendingTheSourceGivesTheSameCopyAndEmptiesIt) {
  TBitmap Source;
  TestPicture(Source, 3000, 1100, false, 5);
  struct TCase {
    int Width, Height;
    TResamplingFilter Filter;
    unsigned Threads;
  };
  for (const TCase& C : {TCase{71, 97, sfLanczos3, 1}, TCase{640, 350, sfLanczos3, 2}, TCase{300, 1000, sfBox, 5},
                         TCase{200, 2600, sfMitchell, 3}}) {
    TBitmap Kept, Spent, Copy;
    Copy.Assign(Source);
    Stretch(C.Width, C.Height, C.Filter, Source, Kept, C.Threads);
    StretchSpending(C.Width, C.Height, C.Filter, Copy, Spent, C.Threads);
    EXPECT_EQ(Bytes(Kept, true), Bytes(Spent, true)) << C.Width << "x" << C.Height;
    EXPECT_TRUE(Copy.Empty());
  }
  std::stop_source Stop;
  Stop.request_stop();
  TBitmap Copy, Target;
  Copy.Assign(Source);
  EXPECT_THROW(StretchSpending(640, 350, sfLanczos3, Copy, Target, 2, Stop.get_token()), EAbort);
  EXPECT_TRUE(Copy.Empty());
  EXPECT_TRUE(Target.Empty());
}

TEST(Stretch, ClearPixelsDoNotDarkenTheirNeighbours) {
  // Opaque red columns beside clear black ones.
  TBitmap Source;
  Source.SetPixelFormat(pf32bit);
  Source.SetSize(8, 2);
  Source.SetAlphaFormat(afDefined);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 8; ++X) std::memcpy(Source.ScanLine(Y) + 4 * X, X % 2 ? "\0\0\xFF\xFF" : "\0\0\0\0", 4);
  TBitmap Target;
  Stretch(3, 1, sfTriangle, Source, Target);
  for (int X = 0; X < 3; ++X) {
    const std::uint8_t* P = Target.ScanLine(0) + 4 * X;
    EXPECT_EQ(P[2], 255);
    EXPECT_GT(P[3], 64);
    EXPECT_LT(P[3], 192);
  }
}

TEST(Stretch, EmptySourceOrSizeGivesAnEmptyTarget) {
  TBitmap Source;
  TestPicture(Source, 5, 5, false);
  for (auto [W, H] : {std::pair{0, 5}, {5, 0}, {-3, 4}}) {
    TBitmap Target;
    TestPicture(Target, 2, 2, false);
    Stretch(W, H, sfBox, Source, Target);
    EXPECT_TRUE(Target.Empty());
  }
  TBitmap Target;
  Stretch(4, 4, sfBox, TBitmap(), Target);
  EXPECT_TRUE(Target.Empty());
}

// A stop ends the work with EAbort in every thread, and the target (which
// held another picture) is left empty.
TEST(Stretch, AStopEndsItWithAnEmptyTarget) {
  TBitmap Source;
  TestPicture(Source, 300, 200, false);
  for (unsigned Threads : {1u, 4u}) {
    std::stop_source Stop;
    Stop.request_stop();
    TBitmap Target;
    TestPicture(Target, 2, 2, false);
    EXPECT_THROW(Stretch(150, 400, sfLanczos3, Source, Target, Threads, Stop.get_token()), EAbort) << Threads;
    EXPECT_TRUE(Target.Empty()) << Threads;
  }
}

}  // namespace
