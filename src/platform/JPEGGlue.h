// What every libjpeg decompression of the library shares: the object with
// its error manager, the bounds on what a datastream may make libjpeg do,
// and the two sources (a stream read on demand, bytes in memory).
//
// libjpeg reports fatal errors through our error manager, which jumps back
// to the guard around the libjpeg call; no C++ exception ever crosses
// libjpeg's frames, the error exit never returns into libjpeg, and the code
// run under a guard owns no objects with destructors. The caller turns a
// failed guard into its own exception. An exception from the progress
// report is kept, libjpeg is left as from a fatal error, and the guard
// raises it again once past libjpeg's frames.
#pragma once

#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <utility>

#include <jpeglib.h>

#include "platform/Classes.h"

// A Huffman-coded frame spends at least one bit on every 8 x 8 block of its
// first component (the shortest code, in the one scan that covers every
// block), so no such datastream codes more than 512 pixels in a byte; flat
// pictures from real encoders reach about 256. A Huffman-coded frame that
// claims more than this many pixels per byte of its datastream is refused
// before anything is allocated (a 632-byte file claiming 16384 x 16384 is
// one).
inline constexpr std::uint64_t JPEGMaxPixelsPerByte = 2048;
// Arithmetic coding can code a flat picture in a few dozen bytes whatever its
// size, so the data of such a frame do not bound its pixels. A single-scan
// frame keeps a few rows; one of several scans (progressive) keeps every
// coefficient of the picture, 2 bytes a pixel of each full-size component: a
// 106-byte file claiming 9900 x 9900 pixels would have libjpeg allocate
// 589 MB, and walk them once per scan. Such a frame gets at most the larger
// of JPEGArithmeticMemory and JPEGArithmeticMemoryPerByte bytes per byte of
// its datastream of libjpeg's memory, or is refused before anything is
// allocated. The first holds the coefficients of flat pictures of 9
// megapixels in colour without subsampling, 18 in 4:2:0, 27 in grey; the
// second those of photographs, whose coefficients jpegtran codes in a sixth
// to a hundredth of their size.
inline constexpr std::uint64_t JPEGArithmeticMemory = std::uint64_t(64) << 20;
inline constexpr std::uint64_t JPEGArithmeticMemoryPerByte = 256;
// Common encoders write at most a dozen scans; every scan of a progressive
// file walks the whole picture again.
inline constexpr int JPEGMaxScans = 100;

class TJPEGDecompression {
public:
  // Creates libjpeg's decompression object (std::bad_alloc if it cannot).
  TJPEGDecompression();
  ~TJPEGDecompression();
  TJPEGDecompression(const TJPEGDecompression&) = delete;
  TJPEGDecompression& operator=(const TJPEGDecompression&) = delete;

  jpeg_decompress_struct Info{};

  // Runs Step; false when libjpeg gave up with a fatal error (its message
  // code in ErrorCode). Step must own no objects with destructors.
  template <class F>
  bool Guarded(F&& Step) {
    if (setjmp(FError.Jump)) {
      if (FReportFailure) std::rethrow_exception(std::exchange(FReportFailure, nullptr));
      return false;
    }
    Step();
    return true;
  }
  int ErrorCode() const { return FError.Pub.msg_code; }
  // Ends the current guarded step as a fatal error would.
  [[noreturn]] void Fail();

  // Reads the datastream from Stream as libjpeg asks for it. At the end of
  // the stream libjpeg is handed an end-of-image marker and finishes the
  // picture with what it has.
  void ReadFrom(TStream& Stream);
  // Reads the Count bytes at Data; when libjpeg wants more, EarlyEnd (when
  // given) is told, and libjpeg is handed an end-of-image marker. The bytes
  // may be changed with SetData between datastreams.
  void ReadFrom(const std::uint8_t* Data, std::size_t Count, std::function<void()> EarlyEnd = {});
  void SetData(const std::uint8_t* Data, std::size_t Count);

  // Called with the share of the work done (0 to 100) before every row that
  // libjpeg gives out and every row of blocks it reads from a multi-scan
  // file: what the report raises ends the guarded step (see above), so a
  // caller can stop a long decode between rows.
  void ReportProgress(std::function<void(std::uint8_t Percent)> Report) { FReport = std::move(Report); }

  // After jpeg_read_header: whether a frame of that size can be coded in
  // DataBytes bytes and, arithmetic-coded, decoded within the memory they
  // allow; if so caps libjpeg's memory to what such a frame needs. Beyond
  // the cap libjpeg fails instead of allocating.
  bool AdmitFrame(std::uint64_t DataBytes);

private:
  struct TErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
  };
  struct TSource {
    jpeg_source_mgr Pub;
    TJPEGDecompression* Owner;
  };

  [[noreturn]] static void ErrorExit(j_common_ptr Info);
  static void Monitor(j_common_ptr Info);
  static boolean FillFromStream(j_decompress_ptr Info) noexcept;
  static void SkipInStream(j_decompress_ptr Info, long Count) noexcept;
  static void InitMemory(j_decompress_ptr Info) noexcept;
  static boolean FillFromMemory(j_decompress_ptr Info) noexcept;
  static void SkipInMemory(j_decompress_ptr Info, long Count) noexcept;
  static TJPEGDecompression& OwnerOf(j_decompress_ptr Info);
  void HandEndOfImage();

  TErrorManager FError{};
  TSource FSource{};
  jpeg_progress_mgr FProgress{};
  bool FCreated = false;
  TStream* FStream = nullptr;
  const std::uint8_t* FData = nullptr;
  std::size_t FCount = 0;
  std::function<void()> FEarlyEnd;
  std::function<void(std::uint8_t)> FReport;
  std::exception_ptr FReportFailure;
  std::array<JOCTET, 64 * 1024> FBuffer{};
  static constexpr JOCTET EndOfImage[2] = {0xFF, 0xD9};
};
