// One decoder on one file, run several times in a process of its own:
// ours (the reader chosen by the file's extension), or with a flag one of
// the peers, or one of the two floors of every raw format: a copy of the
// file's pixel bytes (read beforehand) into pages fresh from the kernel the
// size of the decoded picture, 4 KB pages (--memcpy) or huge pages taken as
// our bitmaps take them (--memcpy-huge), or read from the file straight
// into such pages in one call (--read-huge: what a decoder that must read
// the file cannot beat). Prints the best speed in MB of
// decoded picture per second of processor time (every decoder here runs on
// one thread; on a shared machine wall time says more about the neighbours
// than about the decoders), the peak resident memory and the resident
// memory just before the first run (libraries loaded, file not yet opened),
// for decode_bench.py. With --reuse-pages, ours decodes as the viewer's
// workers do, each run into the pages the last one gave back.
//   decode_bench FILE REPEAT PICTURE_BYTES [--reuse-pages | --libpng | --spng | --memcpy | --memcpy-huge | --read-huge]
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BestRun.h"
#include "ZuridurAr/readers/PCX.h"
#include "ZuridurAr/readers/PNG.h"
#include "ZuridurAr/readers/PPM.h"
#include "ZuridurAr/readers/Targa.h"
#include "platform/BitmapStorage.h"

#ifdef DECODE_BENCH_LIBPNG
#include "LibpngDecode.h"
#endif
#ifdef DECODE_BENCH_SPNG
#include <spng.h>
#endif

namespace {

std::unique_ptr<TGraphic> ReaderFor(const std::string& FileName) {
  const std::string Extension = FileName.substr(FileName.rfind('.') + 1);
  if (Extension == "png") return std::make_unique<TPNGGraphic>();
  if (Extension == "ppm" || Extension == "pgm" || Extension == "pbm") return std::make_unique<TPPMGraphic>();
  if (Extension == "tga") return std::make_unique<TTargaGraphic>();
  if (Extension == "pcx") return std::make_unique<TPCXGraphic>();
  if (Extension == "bmp") return std::make_unique<TBitmap>();
  throw std::runtime_error("no reader for " + FileName);
}

// Reads the last byte written, so that the copy before is not optimised away.
void KeepWritten(const std::uint8_t* Pixels, std::size_t PictureBytes) {
  volatile std::uint8_t Last = Pixels[PictureBytes - 1];
  (void)Last;
}

// What a raw format's decoder cannot beat: the copy of its pixel bytes (the
// file's last PictureBytes, read beforehand) and the first touch of every
// page of memory the size of the picture.
void CopyPixels(const std::vector<std::uint8_t>& File, std::uint8_t* Pixels, std::size_t PictureBytes) {
  const std::size_t Count = std::min(File.size(), PictureBytes);
  std::memcpy(Pixels, File.data() + (File.size() - Count), Count);
  KeepWritten(Pixels, PictureBytes);
}

// Into 4 KB pages fresh from the kernel, kept from huge pages whatever the
// system's default.
void CopyIntoFreshPages(const std::vector<std::uint8_t>& File, std::size_t PictureBytes) {
  void* Pages = mmap(nullptr, PictureBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Pages == MAP_FAILED) throw std::runtime_error("out of memory");
  madvise(Pages, PictureBytes, MADV_NOHUGEPAGE);
  CopyPixels(File, static_cast<std::uint8_t*>(Pages), PictureBytes);
  munmap(Pages, PictureBytes);
}

// Into fresh memory taken as a bitmap's pixels are.
void CopyIntoFreshBitmapPages(const std::vector<std::uint8_t>& File, std::size_t PictureBytes) {
  TBitmapStorage Pixels(PictureBytes, TBitmapStorage::Undefined);
  if (!Pixels) throw std::runtime_error("out of memory");
  CopyPixels(File, Pixels.Data(), PictureBytes);
}

// The file's pixel bytes read by the kernel into fresh memory taken as a
// bitmap's pixels are: the page cache's copy is the decoder's too.
void ReadIntoFreshBitmapPages(const std::string& FileName, std::size_t PictureBytes) {
  TFileStream Stream(FileName, fmOpenRead);
  const auto Count = static_cast<std::int64_t>(std::min<std::uint64_t>(Stream.Size(), PictureBytes));
  TBitmapStorage Pixels(PictureBytes, TBitmapStorage::Undefined);
  if (!Pixels) throw std::runtime_error("out of memory");
  Stream.Seek(Stream.Size() - Count, soBeginning);
  Stream.ReadBuffer(Pixels.Data(), Count);
  KeepWritten(Pixels.Data(), PictureBytes);
}

std::vector<std::uint8_t> ReadFile(const std::string& FileName) {
  TFileStream Stream(FileName, fmOpenRead);
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(Stream.Size()));
  Stream.ReadBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
  return Data;
}


#ifdef DECODE_BENCH_SPNG
// Into 8-bit red-green-blue(-alpha) pixels: libspng has no blue-first form.
void DecodeWithSpng(const std::string& FileName) {
  std::FILE* File = std::fopen(FileName.c_str(), "rb");
  if (!File) throw std::runtime_error("cannot open " + FileName);
  spng_ctx* Context = spng_ctx_new(0);
  spng_set_png_file(Context, File);
  spng_ihdr Header{};
  spng_get_ihdr(Context, &Header);
  const int Format = Header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  std::size_t Size = 0;
  spng_decoded_image_size(Context, Format, &Size);
  std::unique_ptr<std::uint8_t[]> Pixels(new std::uint8_t[Size]);
  const int Result = spng_decode_image(Context, Pixels.get(), Size, Format, 0);
  spng_ctx_free(Context);
  std::fclose(File);
  if (Result) throw std::runtime_error(std::string("libspng: ") + spng_strerror(Result));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  std::string Peer;
  if (!Args.empty() && Args.back().rfind("--", 0) == 0) {
    Peer = Args.back();
    Args.pop_back();
  }
  if (Args.size() != 3) {
    std::fprintf(stderr, "usage: decode_bench FILE REPEAT PICTURE_BYTES [--reuse-pages | --libpng | --spng | --memcpy"
                         " | --memcpy-huge | --read-huge]\n");
    return 2;
  }
  std::optional<TBitmapStorage::TReusePages> Reuse;
  if (Peer == "--reuse-pages") {
    Reuse.emplace();
    Peer.clear();
  }
  const std::string FileName = Args[0];
  const int Repeat = std::max(1, std::stoi(Args[1]));
  const auto PictureBytes = static_cast<std::size_t>(std::stoull(Args[2]));
  std::function<void()> Decode = [&] {
    std::unique_ptr<TGraphic> Picture = ReaderFor(FileName);
    TFileStream Stream(FileName, fmOpenRead);
    Picture->LoadFromStream(Stream);
  };
  std::vector<std::uint8_t> File;
  if (Peer == "--memcpy" || Peer == "--memcpy-huge") {
    File = ReadFile(FileName);
    if (Peer == "--memcpy")
      Decode = [&] { CopyIntoFreshPages(File, PictureBytes); };
    else
      Decode = [&] { CopyIntoFreshBitmapPages(File, PictureBytes); };
  } else if (Peer == "--read-huge") {
    Decode = [&] { ReadIntoFreshBitmapPages(FileName, PictureBytes); };
  } else if (Peer == "--libpng") {
#ifdef DECODE_BENCH_LIBPNG
    Decode = [&] { DecodeWithLibpng(FileName); };
#else
    return 3;
#endif
  } else if (Peer == "--spng") {
#ifdef DECODE_BENCH_SPNG
    Decode = [&] { DecodeWithSpng(FileName); };
#else
    return 3;
#endif
  } else if (!Peer.empty()) {
    return 2;
  }
  const double Before = StatusMB("VmRSS");
  PrintSpeedAndPeak(double(PictureBytes), BestSeconds(Repeat, Decode, TRunClock::Processor), Before);
  return 0;
}
