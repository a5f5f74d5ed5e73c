// JPEG-compressed TIFF strips (compression 7) through libjpeg: every strip
// one datastream, which may take its tables from the JPEGTables field.
#pragma once

#include <cstdint>
#include <memory>

#include "GraphicCompression/Decoder.h"

class TJPEGDecompression;

// The TIFF fields the decoder checks each strip against; the reader owns the
// record and the tables bytes, keeps both alive as long as the decoder, and
// moves RowCursor on before each strip.
struct TTIFFJPEGFields {
  std::uint32_t ImageWidth = 0;
  std::uint32_t ImageHeight = 0;
  bool YCbCr = false;              // photometric 6; 1 component is grey, 3 RGB otherwise
  std::uint32_t SampleBits = 8;
  std::uint32_t SampleCount = 1;
  bool Planar = false;             // PlanarConfiguration 2: one component per strip
  std::uint32_t RowCursor = 0;     // rows delivered before this strip
  std::uint32_t RowsPerStrip = 0;
  std::uint32_t LineBytes = 0;     // bytes of one output row
  std::uint16_t SubSampling[2] = {1, 1};  // YCbCr: horizontal, vertical
  const std::uint8_t* Tables = nullptr;
  std::uint32_t TablesLength = 0;
};

class TTIFFJPEGDecoder : public TDecoder {
public:
  // Streaming, the first Decode after DecodeInit takes the strip's whole
  // datastream, which the caller keeps as it is until the next DecodeInit,
  // and each call writes the next rows of it.
  explicit TTIFFJPEGDecoder(const TTIFFJPEGFields& Fields, bool Streaming = false);
  ~TTIFFJPEGDecoder() override;

  // Sets libjpeg up and reads the tables: EGraphicCompression with
  // gesJPEGBogusTableField when they hold more than tables.
  void DecodeInit() override;
  // One strip into rows of LineBytes bytes: blue, green, red for YCbCr and
  // RGB, one byte for grey, the stored components otherwise. A strip whose
  // frame does not match the fields raises EGraphicCompression (strip size,
  // component count, precision, sampling factors, or a buffer that is not a
  // whole number of rows); a fatal libjpeg error raises EInvalidGraphic with
  // "JPEG error #n". A strip whose data ends early shows the warning box
  // (gesWarning, gesJPEGEOI) and ends there; rows the datastream does not
  // hold keep what they held. Both cursors are left unchanged; streaming,
  // InCursor ends after the datastream and OutCursor after the rows written.
  void Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
              std::int32_t OutCount) override;
  void DecodeEnd() override;

private:
  [[noreturn]] void RaiseLibraryError();
  void CheckFrame();
  void StartFrame(const std::uint8_t* Data, std::int32_t Count);

  const TTIFFJPEGFields& FFields;
  bool FStreaming;
  bool FStarted = false, FFinished = false;  // of the strip being streamed
  std::unique_ptr<TJPEGDecompression> FJPEG;
};
