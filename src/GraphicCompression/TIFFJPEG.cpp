/*
 * Decodes JPEG-compressed TIFF strips with one libjpeg object that lives from DecodeInit to
 * DecodeEnd. DecodeInit loads the shared tables, and Decode opens a strip through StartFrame,
 * where CheckFrame compares the frame header with the TIFF fields before a row is written. Rows
 * then go straight into the caller's buffer, one scanline at a time. The header, start and row
 * calls run inside Guarded, and a failure there becomes an exception once Guarded has returned.
 * While streaming, FStarted and FFinished carry the strip's state from call to call, so DecodeInit
 * must precede each streamed strip.
 */
#include "GraphicCompression/TIFFJPEG.h"

#include <algorithm>

#include "GraphicStrings.h"
#include "platform/Dialogs.h"
#include "platform/Graphics.h"
#include "platform/JPEGGlue.h"

TTIFFJPEGDecoder::TTIFFJPEGDecoder(const TTIFFJPEGFields& Fields, bool Streaming)
    : FFields(Fields), FStreaming(Streaming) {}

// Defined here because the header only declares TJPEGDecompression, and unique_ptr needs the
// complete type to delete it.
TTIFFJPEGDecoder::~TTIFFJPEGDecoder() = default;

// Reads the code from FJPEG, so it can only be called between DecodeInit and DecodeEnd.
void TTIFFJPEGDecoder::RaiseLibraryError() {
  const int Code = FJPEG->ErrorCode();
  throw EInvalidGraphic(Format(gesJPEGError, {Code}));
}

void TTIFFJPEGDecoder::DecodeInit() {
  FStarted = FFinished = false;
  FJPEG = std::make_unique<TJPEGDecompression>();
  if (FFields.Tables && FFields.TablesLength > 0) {
    FJPEG->ReadFrom(FFields.Tables, FFields.TablesLength);
    int Result = 0;
    // FALSE lets libjpeg accept a stream without an image; a result other than
    // JPEG_HEADER_TABLES_ONLY means that the field holds an image as well.
    if (!FJPEG->Guarded([&] { Result = jpeg_read_header(&FJPEG->Info, FALSE); }) ||
        Result != JPEG_HEADER_TABLES_ONLY)
      RaiseCompressionError(gesJPEGBogusTableField);
  }
  // Lets go of the tables bytes; StartFrame supplies each strip's data later.
  FJPEG->ReadFrom(nullptr, 0, [] { MessageBox(gesJPEGEOI, gesWarning); });
}

void TTIFFJPEGDecoder::DecodeEnd() { FJPEG.reset(); }

void TTIFFJPEGDecoder::CheckFrame() {
  const jpeg_decompress_struct& Info = FJPEG->Info;
  // With ImageHeight 100, RowsPerStrip 32 and RowCursor 96 the last strip must have min(4, 32) = 4
  // rows. The inner min makes a RowCursor beyond the image give 0 instead of wrapping around.
  const std::uint32_t Rows =
      std::min(FFields.ImageHeight - std::min(FFields.RowCursor, FFields.ImageHeight), FFields.RowsPerStrip);
  if (Info.image_width != FFields.ImageWidth || Info.image_height != Rows) RaiseCompressionError(gesJPEGStripSize);
  const int Components = FFields.Planar ? 1 : static_cast<int>(FFields.SampleCount);
  if (Info.num_components != Components) RaiseCompressionError(gesJPEGComponentCount);
  if (static_cast<std::uint32_t>(Info.data_precision) != FFields.SampleBits)
    RaiseCompressionError(gesJPEGDataPrecision);
  // Only the first component carries the subsampling: {2, 2} demands factors 2x2, 1x1, 1x1. A
  // planar strip has one component, which must be 1x1.
  const int H = FFields.Planar ? 1 : FFields.SubSampling[0], V = FFields.Planar ? 1 : FFields.SubSampling[1];
  for (int C = 0; C < Info.num_components; ++C) {
    const bool First = C == 0;
    if (Info.comp_info[C].h_samp_factor != (First ? H : 1) || Info.comp_info[C].v_samp_factor != (First ? V : 1))
      RaiseCompressionError(gesJPEGSamplingFactors);
  }
}

void TTIFFJPEGDecoder::StartFrame(const std::uint8_t* Data, std::int32_t Count) {
  jpeg_decompress_struct& Info = FJPEG->Info;
  jpeg_abort_decompress(&Info);  // the tables stay
  FJPEG->SetData(Data, static_cast<std::size_t>(Count));
  if (!FJPEG->Guarded([&] { jpeg_read_header(&Info, TRUE); })) RaiseLibraryError();
  CheckFrame();
  // Asked before jpeg_start_decompress, where libjpeg sets up its working buffers for the frame.
  // The sum is made in 64 bits so that it cannot wrap.
  if (!FJPEG->AdmitFrame(std::uint64_t(Count) + FFields.TablesLength)) RaiseCompressionError(gesJPEGStripSize);

  const bool Colour = Info.num_components == 3;
  // Replaces the colour space libjpeg derived from the datastream's markers: the TIFF fields
  // decide. Unknown on both sides passes the components through unconverted.
  Info.jpeg_color_space = Info.num_components == 1 ? JCS_GRAYSCALE
                          : Colour                 ? (FFields.YCbCr ? JCS_YCbCr : JCS_RGB)
                                                   : JCS_UNKNOWN;
  Info.out_color_space = Info.num_components == 1 ? JCS_GRAYSCALE : Colour ? JCS_EXT_BGR : JCS_UNKNOWN;
  Info.raw_data_out = FALSE;
  if (!FJPEG->Guarded([&] { jpeg_start_decompress(&Info); })) RaiseLibraryError();
}

void TTIFFJPEGDecoder::Decode(const std::uint8_t*& InCursor, std::uint8_t*& OutCursor, std::int32_t InCount,
                              std::int32_t OutCount) {
  // Without a preceding DecodeInit there is no FJPEG, and the call does nothing.
  if (!FJPEG || InCount < 0 || OutCount < 0) return;
  if (!FStreaming || !FStarted) {
    StartFrame(InCursor, InCount);
    FStarted = true;
    if (FStreaming) InCursor += InCount;
  }
  const std::uint32_t LineBytes = FFields.LineBytes;
  // The zero test comes first because it guards the division. With LineBytes 300, OutCount 900 is
  // three rows, while 1000 leaves 100 bytes over and is refused.
  if (LineBytes == 0 || OutCount % LineBytes != 0) RaiseCompressionError(gesJPEGFractionalLine);
  // Rows narrower than the frame would be overrun.
  if (std::uint64_t(FJPEG->Info.output_width) * FJPEG->Info.output_components > LineBytes)
    RaiseCompressionError(gesJPEGStripSize);
  if (FFinished) return;
  jpeg_decompress_struct& Info = FJPEG->Info;
  std::uint8_t* Row = OutCursor;
  const std::uint32_t Rows = static_cast<std::uint32_t>(OutCount) / LineBytes;
  std::uint32_t Read = 0;
  bool Ended = false;
  // Read, Row and Ended are declared outside the lambda because the code after it needs to know
  // how far the rows got.
  const bool Sound = FJPEG->Guarded([&] {
    for (; Read < Rows; ++Read, Row += LineBytes) {
      JSAMPROW Line = Row;
      if (jpeg_read_scanlines(&Info, &Line, 1) != 1) break;
    }
    // jpeg_finish_decompress is an error before the last scanline has been read, so it waits for
    // it: a 32-row strip taken 8 rows a call is finished in the fourth call.
    Ended = Info.output_scanline == Info.output_height;
    if (Ended) jpeg_finish_decompress(&Info);
  });
  if (!Sound) RaiseLibraryError();
  // A frame read to its end, or that gave fewer rows than asked, gives no more.
  FFinished = Ended || Read < Rows;
  if (FStreaming) OutCursor = Row;
}
