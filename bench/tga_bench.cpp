// Targa speed with TTargaGraphic, as the viewer and the converter use it:
//   tga_bench decode FILE [REPEAT]           load FILE from a file stream
//   tga_bench encode FILE OUT rle|plain [REPEAT]  load FILE once, save it to OUT
// Prints the best speed in MB per second (of FILE when decoding, of the
// picture's pixels when encoding) and the peak resident memory of the
// process.
#include <algorithm>
#include <cstdio>
#include <string>

#include "BestRun.h"
#include "ZuridurAr/readers/Targa.h"

namespace {

int Repeats(int argc, char** argv, int Index) { return argc > Index ? std::max(1, std::stoi(argv[Index])) : 5; }

}  // namespace

int main(int argc, char** argv) {
  const std::string Mode = argc > 2 ? argv[1] : "";
  if (Mode == "decode") {
    const std::string FileName = argv[2];
    std::int64_t Bytes = 0;
    double Seconds = BestSeconds(Repeats(argc, argv, 3), [&] {
      TFileStream Stream(FileName, fmOpenRead);
      Bytes = Stream.Size();
      TTargaGraphic Picture;
      Picture.LoadFromStream(Stream);
    });
    PrintSpeedAndPeak(static_cast<double>(Bytes), Seconds);
    return 0;
  }
  if (Mode == "encode" && argc > 4) {
    TTargaGraphic Picture;
    Picture.LoadFromFile(argv[2]);
    const bool Compressed = std::string(argv[4]) == "rle";
    double Seconds = BestSeconds(Repeats(argc, argv, 5), [&] {
      TFileStream Stream(argv[3], fmCreate);
      Picture.SaveToStream(Stream, Compressed);
    });
    PrintSpeedAndPeak(double(Picture.Width()) * Picture.Height() * Picture.BitsPerPixel() / 8, Seconds);
    return 0;
  }
  std::fprintf(stderr, "usage: tga_bench decode FILE [REPEAT]\n       tga_bench encode FILE OUT rle|plain [REPEAT]\n");
  return 2;
}
