// Decodes one TIFF strip with one of our decoders, for the differential
// tests of the TIFF decoders: strip_decoder KEY=VALUE... with
//   kind      mh, mhw, g3, g4, lzw, zip, packbits, thunder or jpeg
//   in, out   the packed strip and where its decoded bytes go
//   bytes     the size of the output buffer
//   width     pixels per row; options (T4Options), reverse (FillOrder 2)
//   predictor 2 to undo horizontal differencing over rows of
//             samples x bits (8 or 16, little-endian 16-bit samples)
//   jpeg: height, rows (rows per strip), cursor (rows before the strip),
//   samples, bits, ycbcr, hsub, vsub, linebytes, tables (a file)
// Exit 0 and the bytes, or 1 and the exception's message on stderr.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GraphicCompression/CCITT.h"
#include "GraphicCompression/LZ77.h"
#include "GraphicCompression/LZW.h"
#include "GraphicCompression/RunLength.h"
#include "GraphicCompression/TIFFJPEG.h"
#include "GraphicCompression/Thunder.h"
#include "ZuridurAr/ReaderSupport.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), {}};
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> Args;
  for (int I = 1; I < argc; ++I) {
    std::string A = argv[I];
    auto Eq = A.find('=');
    if (Eq != std::string::npos) Args[A.substr(0, Eq)] = A.substr(Eq + 1);
  }
  auto Num = [&](const char* Key, long Default = 0) {
    return Args.count(Key) ? std::strtol(Args[Key].c_str(), nullptr, 10) : Default;
  };
  const std::string Kind = Args["kind"];
  const std::vector<std::uint8_t> In = ReadFile(Args["in"]);
  std::vector<std::uint8_t> Out(static_cast<std::size_t>(Num("bytes")));
  const auto Width = static_cast<std::uint32_t>(Num("width"));
  std::vector<std::uint8_t> Tables;
  TTIFFJPEGFields Fields;
  std::unique_ptr<TDecoder> Decoder;
  try {
    if (Kind == "mh" || Kind == "mhw")
      Decoder = std::make_unique<TCCITTMHDecoder>(0, Num("reverse") != 0, Kind == "mhw", Width);
    else if (Kind == "g3")
      Decoder = std::make_unique<TCCITTFax3Decoder>(Num("options"), Num("reverse") != 0, false, Width);
    else if (Kind == "g4")
      Decoder = std::make_unique<TCCITTFax4Decoder>(0, Num("reverse") != 0, false, Width);
    else if (Kind == "lzw")
      Decoder = std::make_unique<TTIFFLZWDecoder>();
    else if (Kind == "zip")
      Decoder = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, true);
    else if (Kind == "packbits")
      Decoder = std::make_unique<TPackbitsRLEDecoder>();
    else if (Kind == "thunder")
      Decoder = std::make_unique<TThunderDecoder>(Width);
    else if (Kind == "jpeg") {
      if (Args.count("tables")) Tables = ReadFile(Args["tables"]);
      Fields.ImageWidth = Width;
      Fields.ImageHeight = static_cast<std::uint32_t>(Num("height"));
      Fields.RowsPerStrip = static_cast<std::uint32_t>(Num("rows"));
      Fields.RowCursor = static_cast<std::uint32_t>(Num("cursor"));
      Fields.SampleCount = static_cast<std::uint32_t>(Num("samples", 1));
      Fields.SampleBits = static_cast<std::uint32_t>(Num("bits", 8));
      Fields.YCbCr = Num("ycbcr") != 0;
      Fields.SubSampling[0] = static_cast<std::uint16_t>(Num("hsub", 1));
      Fields.SubSampling[1] = static_cast<std::uint16_t>(Num("vsub", 1));
      Fields.LineBytes = static_cast<std::uint32_t>(Num("linebytes"));
      Fields.Tables = Tables.empty() ? nullptr : Tables.data();
      Fields.TablesLength = static_cast<std::uint32_t>(Tables.size());
      Decoder = std::make_unique<TTIFFJPEGDecoder>(Fields);
    } else {
      std::cerr << "unknown kind " << Kind << "\n";
      return 2;
    }
    Decoder->DecodeInit();
    const std::uint8_t* InCursor = In.data();
    std::uint8_t* OutCursor = Out.data();
    Decoder->Decode(InCursor, OutCursor, static_cast<std::int32_t>(In.size()), static_cast<std::int32_t>(Out.size()));
    Decoder->DecodeEnd();
    if (Num("predictor") == 2) {
      const auto Samples = static_cast<std::size_t>(Num("samples", 1));
      const auto RowBytes = static_cast<std::size_t>(Width) * Samples * static_cast<std::size_t>(Num("bits", 8)) / 8;
      for (std::size_t Row = 0; RowBytes > 0 && Row + RowBytes <= Out.size(); Row += RowBytes) {
        if (Num("bits", 8) == 16)
          UndoHorizontalDiff16(Out.data() + Row, Width - 1, Samples, false);
        else if (Samples == 1)
          UndoHorizontalDiff1(Out.data() + Row, Width - 1);
        else if (Samples == 3)
          UndoHorizontalDiff3(Out.data() + Row, Width - 1);
        else
          UndoHorizontalDiff4(Out.data() + Row, Width - 1);
      }
    }
  } catch (const std::exception& E) {
    std::cerr << E.what() << "\n";
    return 1;
  }
  std::ofstream(Args["out"], std::ios::binary).write(reinterpret_cast<const char*>(Out.data()),
                                                     static_cast<std::streamsize>(Out.size()));
  return 0;
}
