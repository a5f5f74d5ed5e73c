#include "platform/Metafile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GraphicStrings.h"
#include "platform/LoadGuard.h"
#include "platform/MetafileCheck.h"
#include "platform/MetafileRender.h"

DEFINE_GRAPHIC_CLASS(TMetafile)

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

// Shared, zeroed memory that a child process writes and the parent reads.
class TSharedPixels {
public:
  explicit TSharedPixels(std::size_t Bytes) : FBytes(Bytes) {
    void* P = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (P == MAP_FAILED) throw std::bad_alloc();
    FData = static_cast<std::uint8_t*>(P);
  }
  ~TSharedPixels() { munmap(FData, FBytes); }
  TSharedPixels(const TSharedPixels&) = delete;
  TSharedPixels& operator=(const TSharedPixels&) = delete;
  std::uint8_t* Data() const { return FData; }

private:
  std::uint8_t* FData = nullptr;
  std::size_t FBytes;
};

// The private writable memory the process maps now (brk and anonymous
// mappings, what RLIMIT_DATA counts); nullopt when the system does not say.
std::optional<std::uint64_t> PrivateMemoryBytes() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.starts_with("VmData:")) return std::uint64_t(std::strtoull(Line.c_str() + 7, nullptr, 10)) << 10;
  return std::nullopt;
}

// What the child may hold at most: what the process holds at the fork and
// what the picture, the file and its bitmaps need (see ChildBaseBytes).
std::uint64_t ChildMemoryLimit(std::uint64_t AtFork, std::uint64_t PictureBytes, std::uint64_t FileBytes,
                               std::uint64_t BitmapPixels) {
  // Each term stays far below 2^64: the picture is at most 32767 pixels a
  // side, the file MaxFileBytes, the bitmaps' pixels MaxBitmapPixels.
  return AtFork + TMetafile::ChildBaseBytes + TMetafile::ChildBytesPerPictureByte * PictureBytes +
         TMetafile::ChildBytesPerFileByte * FileBytes + TMetafile::ChildBytesPerBitmapPixel * BitmapPixels;
}

// The child: limits first, the libraries' chatter away, then the drawing;
// the exit code says whether it was drawn. Never returns. Memory, when
// given, bounds its private writable memory: shared memory (the picture)
// and files mapped to read (fonts, their caches) do not count, nor do
// address ranges a library reserves without using them.
[[noreturn]] void RenderInChild(TMetafileKind Kind, std::span<const std::uint8_t> Data, TSize Size,
                                std::uint8_t* Pixels, std::optional<std::uint64_t> Memory) {
  if (Memory) {
    const rlimit Limit{rlim_t(*Memory), rlim_t(*Memory)};
    setrlimit(RLIMIT_DATA, &Limit);
  }
  // Past the soft limit the kernel stops the child (SIGXCPU), past the
  // hard one it kills it.
  const rlimit Time{TMetafile::RenderProcessorSeconds, TMetafile::RenderProcessorSeconds + 1};
  setrlimit(RLIMIT_CPU, &Time);
  const rlimit NoCore{0, 0};
  setrlimit(RLIMIT_CORE, &NoCore);
  if (int Null = open("/dev/null", O_WRONLY); Null >= 0) {
    dup2(Null, STDOUT_FILENO);
    dup2(Null, STDERR_FILENO);
  }
  bool Drawn = false;
  try {
    Drawn = RenderMetafile(Kind, Data, Size.cx, Size.cy, Pixels);
  } catch (...) {
  }
  _exit(Drawn ? 0 : 1);
}

// Whether the child drew the picture; kills it when the wall-clock
// backstop passes first (its processor time is bounded by the kernel).
bool WaitForChild(pid_t Child) {
  using namespace std::chrono;
  const auto Deadline = steady_clock::now() + seconds(TMetafile::RenderWallSeconds);
  auto Pause = microseconds(200);
  for (;;) {
    int Status = 0;
    const pid_t Done = waitpid(Child, &Status, WNOHANG);
    if (Done == Child) return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    if (Done < 0 && errno != EINTR) return false;
    if (steady_clock::now() >= Deadline) {
      kill(Child, SIGKILL);
      while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    std::this_thread::sleep_for(Pause);
    Pause = std::min<microseconds>(Pause * 2, milliseconds(20));
  }
}

// Cairo's premultiplied pixels as the bitmap's blue, green, red and alpha.
void Unpremultiply(const std::uint8_t* Source, std::uint8_t* Target, int Width) {
  for (int X = 0; X < Width; ++X, Source += 4, Target += 4) {
    const unsigned Alpha = Source[3];
    for (int C = 0; C < 3; ++C)
      Target[C] = Alpha ? static_cast<std::uint8_t>(std::min(255u, (Source[C] * 255u + Alpha / 2) / Alpha)) : 0;
    Target[3] = static_cast<std::uint8_t>(Alpha);
  }
}

}  // namespace

// The file is checked whole before any library sees it; the libraries draw
// in a forked child, so that whatever they do to memory stays there.
void TMetafile::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  FNaturalSize = {};
  std::vector<std::uint8_t> Data;
  const std::int64_t Bytes = Stream.Remaining();
  if (Bytes > MaxFileBytes) throw EInvalidGraphic(Format(gesInvalidImage, {"WMF/EMF"}));
  Data.resize(static_cast<std::size_t>(Bytes));
  Stream.ReadBuffer(Data.data(), Bytes);
  const TMetafileInfo Info = CheckMetafile(Data);
  const char* FormatName = MetafileFormatName(Info.Kind);
  FNaturalSize = Info.NaturalSize;
  LoadGuarded(*this, FormatName, [&] {
    const TSize Size = MetafileDrawnSize(Info.NaturalSize, PreferredSize(), TBitmap::PixelLimit());
    SetPixelFormat(pf32bit);
    SetSize(Size.cx, Size.cy);
    SetAlphaFormat(afDefined);
    const std::size_t PixelBytes = RowBytes() * static_cast<std::size_t>(Size.cy);
    TSharedPixels Pixels(PixelBytes);
    // The sanitizer's shadow memory and quarantine count as private memory.
    std::optional<std::uint64_t> Memory;
    if (!AddressSanitizer)
      if (const auto AtFork = PrivateMemoryBytes())
        Memory = ChildMemoryLimit(*AtFork, PixelBytes, Data.size(), Info.BitmapPixels);
    const pid_t Child = fork();
    if (Child < 0) throw EInvalidGraphic(Format(gesInvalidImage, {FormatName}));
    if (Child == 0) RenderInChild(Info.Kind, Data, Size, Pixels.Data(), Memory);
    if (!WaitForChild(Child)) throw EInvalidGraphic(Format(gesInvalidImage, {FormatName}));
    for (int Y = 0; Y < Size.cy; ++Y) Unpremultiply(Pixels.Data() + RowBytes() * Y, ScanLine(Y), Size.cx);
  });
}

void TMetafile::SaveToStream(TStream&) { throw EInvalidGraphic(Format(gesUnsupportedImage, {"WMF/EMF"})); }
