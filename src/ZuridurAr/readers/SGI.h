// Reader of Silicon Graphics image files (.sgi, .rgb, .rgba, .bw):
//   one channel (grey, shown through a grey ramp palette), three (red,
//   green, blue) or four (with alpha); 8 or 16 bits per sample (16-bit
//   samples become x * 255 div 65535);
//   each channel stored as its own plane of rows from the bottom row up,
//   verbatim or run-length coded row by row through the tables of row
//   offsets and lengths.
// Two channels (grey with alpha) and five or more are refused by the colour
// manager. Run-length rows that end early leave the rest of their row zero;
// rows whose data lie outside the file are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "GraphicCompression/Decoder.h"
#include "ZuridurAr/ZuridurAr.h"

class TSGIGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TSGIGraphic, TZuridurArGraphic)
public:
  TSGIGraphic();
  // Reads the 512-byte header at the stream's position; false only when the
  // magic number is not 474.
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;

protected:
  void LoadImage(TStream& Stream) override;
  void EndLoad() override;

private:
  // Reads the run-length tables behind the header and checks that every row
  // they point at lies inside the file.
  void ReadRowTables(TStream& Stream);
  // Fills Targets[c] (null: skipped) with stored row Row of channel c,
  // ImageWidth samples of SampleBytes bytes each.
  void ReadAndDecode(TStream& Stream, std::span<std::uint8_t* const> Targets, std::uint32_t Row,
                     std::uint32_t SampleBytes);

  TCardinalArray FRowOffsets;  // of the coded rows, from the header's first byte
  TCardinalArray FRowLengths;  // of the coded rows, in bytes
  std::unique_ptr<TDecoder> FRowDecoder;  // none for verbatim files
  std::vector<std::uint8_t> FCodedRow;
};
