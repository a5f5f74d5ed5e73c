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
#include <new>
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

// The child: limits first, the libraries' chatter away, then the drawing;
// the exit code says whether it was drawn. Never returns.
[[noreturn]] void RenderInChild(TMetafileKind Kind, std::span<const std::uint8_t> Data, TSize Size,
                                std::uint8_t* Pixels, std::size_t PixelBytes) {
  // The address-space limit would starve the sanitizer's shadow memory.
  if (!AddressSanitizer) {
    const rlim_t Memory = rlim_t(1) << 30;
    const rlimit Limit{Memory + 4 * rlim_t(PixelBytes), Memory + 4 * rlim_t(PixelBytes)};
    setrlimit(RLIMIT_AS, &Limit);
  }
  const rlimit Time{TMetafile::RenderSeconds, TMetafile::RenderSeconds + 1};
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

// Whether the child drew the picture within the time limit; kills it when not.
bool WaitForChild(pid_t Child) {
  using namespace std::chrono;
  const auto Deadline = steady_clock::now() + seconds(TMetafile::RenderSeconds);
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
    const TSize Size = MetafileDrawnSize(Info.NaturalSize, PreferredSize());
    SetPixelFormat(pf32bit);
    SetSize(Size.cx, Size.cy);  // refuses sizes beyond the pixel limit
    SetAlphaFormat(afDefined);
    const std::size_t PixelBytes = RowBytes() * static_cast<std::size_t>(Size.cy);
    TSharedPixels Pixels(PixelBytes);
    const pid_t Child = fork();
    if (Child < 0) throw EInvalidGraphic(Format(gesInvalidImage, {FormatName}));
    if (Child == 0) RenderInChild(Info.Kind, Data, Size, Pixels.Data(), PixelBytes);
    if (!WaitForChild(Child)) throw EInvalidGraphic(Format(gesInvalidImage, {FormatName}));
    for (int Y = 0; Y < Size.cy; ++Y) Unpremultiply(Pixels.Data() + RowBytes() * Y, ScanLine(Y), Size.cx);
  });
}

void TMetafile::SaveToStream(TStream&) { throw EInvalidGraphic(Format(gesUnsupportedImage, {"WMF/EMF"})); }
