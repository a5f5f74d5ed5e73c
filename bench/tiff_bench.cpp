// TIFF strip decoding speed, ours against libtiff 4 (TIFFReadEncodedStrip):
//   tiff_bench FILE [REPEAT]
// The strips are read into memory once; ours decodes each with the decoder
// of the file's compression (LZW, deflate, Group 4) and undoes the
// horizontal predictor, libtiff decodes them from the open file. Both
// outputs are compared once; prints the best speed of each in MB of decoded
// strips per second and the ratio.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BestRun.h"
#include "GraphicCompression/CCITT.h"
#include "GraphicCompression/LZ77.h"
#include "GraphicCompression/LZW.h"
#include "ZuridurAr/ReaderSupport.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tiff_bench FILE [REPEAT]\n");
    return 2;
  }
  const int Repeat = argc > 2 ? std::atoi(argv[2]) : 5;
  TIFF* Tif = TIFFOpen(argv[1], "r");
  if (!Tif) return 1;
  std::uint32_t Width = 0, Height = 0, RowsPerStrip = 0;
  std::uint16_t Compression = 1, Samples = 1, Bits = 1, Predictor = 1;
  TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &Width);
  TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &Height);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_ROWSPERSTRIP, &RowsPerStrip);
  TIFFGetField(Tif, TIFFTAG_COMPRESSION, &Compression);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_SAMPLESPERPIXEL, &Samples);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_BITSPERSAMPLE, &Bits);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_PREDICTOR, &Predictor);
  const std::size_t RowBytes = (std::size_t(Width) * Samples * Bits + 7) / 8;
  const tstrip_t Strips = TIFFNumberOfStrips(Tif);
  std::vector<std::vector<std::uint8_t>> Raw(Strips);
  std::vector<std::size_t> Sizes(Strips);
  std::size_t Total = 0;
  for (tstrip_t S = 0; S < Strips; ++S) {
    tmsize_t Size = TIFFRawStripSize(Tif, S);
    Raw[S].resize(static_cast<std::size_t>(Size));
    TIFFReadRawStrip(Tif, S, Raw[S].data(), Size);
    Sizes[S] = RowBytes * std::min(RowsPerStrip, Height - S * RowsPerStrip);
    Total += Sizes[S];
  }
  std::unique_ptr<TDecoder> Decoder;
  if (Compression == COMPRESSION_LZW)
    Decoder = std::make_unique<TTIFFLZWDecoder>();
  else if (Compression == COMPRESSION_ADOBE_DEFLATE || Compression == COMPRESSION_DEFLATE)
    Decoder = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, true);
  else if (Compression == COMPRESSION_CCITTFAX4)
    Decoder = std::make_unique<TCCITTFax4Decoder>(0, false, false, Width);
  else
    return 1;
  Decoder->DecodeInit();

  std::vector<std::uint8_t> Ours(Total), Theirs(Total);
  double OursTime = BestSeconds(Repeat, [&] {
    std::uint8_t* Out = Ours.data();
    for (tstrip_t S = 0; S < Strips; ++S) {
      const std::uint8_t* In = Raw[S].data();
      std::uint8_t* Cursor = Out;
      Decoder->Decode(In, Cursor, static_cast<std::int32_t>(Raw[S].size()), static_cast<std::int32_t>(Sizes[S]));
      if (Predictor == 2)
        for (std::uint8_t* Row = Out; Row < Out + Sizes[S]; Row += RowBytes)
          Samples == 3 ? UndoHorizontalDiff3(Row, Width - 1) : UndoHorizontalDiff1(Row, Width - 1);
      Out += Sizes[S];
    }
  });
  double TheirTime = BestSeconds(Repeat, [&] {
    std::uint8_t* Out = Theirs.data();
    for (tstrip_t S = 0; S < Strips; ++S) {
      TIFFReadEncodedStrip(Tif, S, Out, static_cast<tmsize_t>(Sizes[S]));
      Out += Sizes[S];
    }
  });
  TIFFClose(Tif);
  if (Ours != Theirs) {
    std::fprintf(stderr, "the decoded strips differ\n");
    return 1;
  }
  std::printf("ours %.0f MB/s, libtiff %.0f MB/s, ratio %.2f\n", Total / OursTime / 1e6, Total / TheirTime / 1e6,
              TheirTime / OursTime);
  return 0;
}
