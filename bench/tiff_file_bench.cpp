// Whole-file TIFF decoding speed, TTIFFGraphic against libtiff 4:
//   tiff_file_bench FILE [REPEAT]
// Ours loads FILE from a file stream into its bitmap, as the viewer and the
// converter do. libtiff opens FILE and reads every strip with
// TIFFReadEncodedStrip into one picture of rows as stored (JPEG YCbCr
// strips converted to RGB by libjpeg, as ours are): the same work short of
// our colour conversion. Prints the best speed of each in MB of decoded
// pixels (our bitmap's bytes) per second of processor time (both decode on
// one thread; the machine this runs on is shared, and wall time there says
// more about the neighbours than about the decoders), and the ratio.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BestRun.h"
#include "ZuridurAr/readers/TIFF.h"

namespace {

// Every strip of the first directory, decoded into a new picture as ours
// is (zeroed, then filled); false when libtiff fails.
bool ReadWithLibtiff(const char* FileName) {
  TIFF* Tif = TIFFOpen(FileName, "r");
  if (!Tif) return false;
  std::uint16_t Compression = 1, Photometric = 0;
  TIFFGetField(Tif, TIFFTAG_COMPRESSION, &Compression);
  TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &Photometric);
  if (Compression == COMPRESSION_JPEG && Photometric == PHOTOMETRIC_YCBCR)
    TIFFSetField(Tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  const tstrip_t Strips = TIFFNumberOfStrips(Tif);
  const tmsize_t StripSize = TIFFStripSize(Tif);
  std::vector<std::uint8_t> Picture(static_cast<std::size_t>(StripSize) * Strips);
  bool Good = true;
  for (tstrip_t S = 0; S < Strips && Good; ++S)
    Good = TIFFReadEncodedStrip(Tif, S, Picture.data() + std::size_t(StripSize) * S, StripSize) >= 0;
  TIFFClose(Tif);
  return Good;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tiff_file_bench FILE [REPEAT]\n");
    return 2;
  }
  const int Repeat = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
  double Bytes = 0;
  const double Ours = BestSeconds(
      Repeat,
      [&] {
        TFileStream Stream(argv[1], fmOpenRead);
        TTIFFGraphic Picture;
        Picture.LoadFromStream(Stream);
        Bytes = double(Picture.Width()) * Picture.Height() * Picture.BitsPerPixel() / 8;
      },
      TRunClock::Processor);
  bool Good = true;
  const double Theirs =
      BestSeconds(Repeat, [&] { Good = Good && ReadWithLibtiff(argv[1]); }, TRunClock::Processor);
  if (!Good) {
    std::fprintf(stderr, "libtiff cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("%.0f MB/s | %.0f MB/s | %.2f\n", Bytes / Ours / 1e6, Bytes / Theirs / 1e6, Theirs / Ours);
  return 0;
}
