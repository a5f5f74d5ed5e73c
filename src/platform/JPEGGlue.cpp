#include "platform/JPEGGlue.h"

#include <algorithm>
#include <climits>
#include <new>

// After jpeglib.h, which it needs.
#include <jerror.h>

#include "platform/DataBound.h"

namespace {

// Working memory besides the coefficients of a multi-scan file: row groups,
// upsampling context, tables; generous, since only hostile frames reach it.
constexpr std::uint64_t MemoryPerRowPixel = 128;
constexpr std::uint64_t MemoryBase = 8 << 20;

// Warnings (corrupt or missing data) are not fatal; the readers do not
// print them.
void IgnoreMessage(j_common_ptr) {}
void Nothing(j_decompress_ptr) {}

}  // namespace

TJPEGDecompression::TJPEGDecompression() {
  Info.err = jpeg_std_error(&FError.Pub);
  FError.Pub.error_exit = ErrorExit;
  FError.Pub.output_message = IgnoreMessage;
  if (!Guarded([&] { jpeg_create_decompress(&Info); })) throw std::bad_alloc();
  FCreated = true;
  FProgress.progress_monitor = Monitor;
  Info.progress = &FProgress;
  FSource.Owner = this;
  FSource.Pub.resync_to_restart = jpeg_resync_to_restart;
  FSource.Pub.term_source = Nothing;
  Info.src = &FSource.Pub;
}

TJPEGDecompression::~TJPEGDecompression() {
  if (FCreated) jpeg_destroy_decompress(&Info);
}

void TJPEGDecompression::Fail() { ErrorExit(reinterpret_cast<j_common_ptr>(&Info)); }

void TJPEGDecompression::ErrorExit(j_common_ptr Info) {
  std::longjmp(reinterpret_cast<TErrorManager*>(Info->err)->Jump, 1);
}

void TJPEGDecompression::Monitor(j_common_ptr Info) {
  const auto Decompress = reinterpret_cast<j_decompress_ptr>(Info);
  if (Decompress->input_scan_number > JPEGMaxScans) ErrorExit(Info);
  TJPEGDecompression& D = OwnerOf(Decompress);
  if (!D.FReport) return;
  const jpeg_progress_mgr& P = *Info->progress;
  const double Pass = P.pass_limit > 0 ? double(P.pass_counter) / double(P.pass_limit) : 0;
  const double Done = P.total_passes > 0 ? (P.completed_passes + Pass) / P.total_passes : Pass;
  try {
    D.FReport(static_cast<std::uint8_t>(std::clamp(Done, 0.0, 1.0) * 100));
  } catch (...) {
    D.FReportFailure = std::current_exception();
  }
  // Out of the handler first: the jump must not leave a caught exception
  // behind.
  if (D.FReportFailure) ErrorExit(Info);
}

TJPEGDecompression& TJPEGDecompression::OwnerOf(j_decompress_ptr Info) {
  return *reinterpret_cast<TSource*>(Info->src)->Owner;
}

void TJPEGDecompression::HandEndOfImage() {
  FSource.Pub.next_input_byte = EndOfImage;
  FSource.Pub.bytes_in_buffer = sizeof EndOfImage;
}

void TJPEGDecompression::ReadFrom(TStream& Stream) {
  FStream = &Stream;
  FSource.Pub.init_source = Nothing;
  FSource.Pub.fill_input_buffer = FillFromStream;
  FSource.Pub.skip_input_data = SkipInStream;
  FSource.Pub.bytes_in_buffer = 0;
}

boolean TJPEGDecompression::FillFromStream(j_decompress_ptr Info) noexcept {
  TJPEGDecompression& D = OwnerOf(Info);
  std::int64_t Count = 0;
  try {
    Count = D.FStream->Read(D.FBuffer.data(), static_cast<std::int64_t>(D.FBuffer.size()));
  } catch (...) {
    Count = 0;
  }
  if (Count <= 0) {
    WARNMS(Info, JWRN_JPEG_EOF);
    D.HandEndOfImage();
    return TRUE;
  }
  D.FSource.Pub.next_input_byte = D.FBuffer.data();
  D.FSource.Pub.bytes_in_buffer = static_cast<std::size_t>(Count);
  return TRUE;
}

void TJPEGDecompression::SkipInStream(j_decompress_ptr Info, long Count) noexcept {
  TJPEGDecompression& D = OwnerOf(Info);
  jpeg_source_mgr& Source = D.FSource.Pub;
  if (Count <= 0) return;
  if (static_cast<std::size_t>(Count) <= Source.bytes_in_buffer) {
    Source.next_input_byte += Count;
    Source.bytes_in_buffer -= static_cast<std::size_t>(Count);
    return;
  }
  try {
    D.FStream->Seek(Count - static_cast<long>(Source.bytes_in_buffer), soCurrent);
  } catch (...) {
    // The next fill finds no data and ends the picture.
  }
  Source.bytes_in_buffer = 0;
}

void TJPEGDecompression::ReadFrom(const std::uint8_t* Data, std::size_t Count, std::function<void()> EarlyEnd) {
  FStream = nullptr;
  FEarlyEnd = std::move(EarlyEnd);
  FSource.Pub.init_source = InitMemory;
  FSource.Pub.fill_input_buffer = FillFromMemory;
  FSource.Pub.skip_input_data = SkipInMemory;
  SetData(Data, Count);
}

void TJPEGDecompression::SetData(const std::uint8_t* Data, std::size_t Count) {
  FData = Data;
  FCount = Count;
  FSource.Pub.next_input_byte = Data;
  FSource.Pub.bytes_in_buffer = Count;
}

void TJPEGDecompression::InitMemory(j_decompress_ptr Info) noexcept {
  TJPEGDecompression& D = OwnerOf(Info);
  D.FSource.Pub.next_input_byte = D.FData;
  D.FSource.Pub.bytes_in_buffer = D.FCount;
}

// libjpeg wants more than the datastream holds: the owner hears of it once
// per datastream end, and libjpeg finishes with what it has.
boolean TJPEGDecompression::FillFromMemory(j_decompress_ptr Info) noexcept {
  TJPEGDecompression& D = OwnerOf(Info);
  WARNMS(Info, JWRN_JPEG_EOF);
  if (D.FEarlyEnd) try {
      D.FEarlyEnd();
    } catch (...) {
      // A failing notice must not stop the picture.
    }
  D.HandEndOfImage();
  return TRUE;
}

void TJPEGDecompression::SkipInMemory(j_decompress_ptr Info, long Count) noexcept {
  jpeg_source_mgr& Source = OwnerOf(Info).FSource.Pub;
  if (Count <= 0) return;
  if (static_cast<std::size_t>(Count) > Source.bytes_in_buffer) {
    FillFromMemory(Info);
    return;
  }
  Source.next_input_byte += Count;
  Source.bytes_in_buffer -= static_cast<std::size_t>(Count);
}

bool TJPEGDecompression::AdmitFrame(std::uint64_t DataBytes) {
  const std::uint64_t Pixels = std::uint64_t(Info.image_width) * Info.image_height;
  if (!Info.arith_code && Pixels > DataBytes * JPEGMaxPixelsPerByte) return false;
  // A progressive or multi-scan file keeps every coefficient of the picture
  // (128 bytes per 8 x 8 block of each component); the rest is rows.
  std::uint64_t Memory = MemoryBase + MemoryPerRowPixel * Info.image_width;
  for (int C = 0; C < Info.num_components; ++C) {
    const jpeg_component_info& Component = Info.comp_info[C];
    Memory += (std::uint64_t(Component.width_in_blocks) + Component.h_samp_factor) *
              (std::uint64_t(Component.height_in_blocks) + Component.v_samp_factor) * 128;
  }
  const std::uint64_t ArithmeticMemory =
      std::max(JPEGArithmeticMemory, MostDecodedFrom(DataBytes, {JPEGArithmeticMemoryPerByte, 1}));
  if (Info.arith_code && Memory > ArithmeticMemory) {
    bool ManyScans = true;
    if (!Guarded([&] { ManyScans = jpeg_has_multiple_scans(&Info); }) || ManyScans) return false;
  }
  Info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(Memory, LONG_MAX));
  return true;
}
