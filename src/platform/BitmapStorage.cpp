#include "platform/BitmapStorage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Bytes rounded up to whole small pages: what a mapping of them holds.
std::size_t MappedLength(std::size_t Bytes) {
  const auto Page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (Bytes + Page - 1) / Page * Page;
}

// Maps Bytes rounded up to whole pages at a huge-page boundary: maps one huge
// page more than needed and gives back both ends. Only the whole huge pages
// are advised for them: the tail takes small pages, so that a picture costs
// no more than its own size (a huge page there would be up to 2 MB more).
std::uint8_t* MapHugeAligned(std::size_t Bytes, std::size_t& Mapped) {
  constexpr std::size_t Huge = TBitmapStorage::HugePageSize;
  const std::size_t Length = MappedLength(Bytes);
  if (Length < Bytes || Length + Huge < Length) return nullptr;
  void* Raw = mmap(nullptr, Length + Huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Raw == MAP_FAILED) return nullptr;
  const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
  const std::uintptr_t Aligned = (Start + Huge - 1) / Huge * Huge;
  if (Aligned > Start) munmap(Raw, Aligned - Start);
  const std::uintptr_t End = Start + Length + Huge, AlignedEnd = Aligned + Length;
  if (End > AlignedEnd) munmap(reinterpret_cast<void*>(AlignedEnd), End - AlignedEnd);
  // Only advice: without transparent huge pages the memory works the same.
  madvise(reinterpret_cast<void*>(Aligned), Bytes / Huge * Huge, MADV_HUGEPAGE);
  Mapped = Length;
  return reinterpret_cast<std::uint8_t*>(Aligned);
}

// The pages a TReusePages scope kept: one mapping at most.
class TKeptPages {
public:
  // Keeps Data (null: none) and unmaps what was kept before.
  void Keep(std::uint8_t* Data, std::size_t Length) {
    std::unique_lock Lock(FLock);
    std::swap(Data, FData);
    std::swap(Length, FLength);
    Lock.unlock();
    if (Data) munmap(Data, Length);
  }
  // The kept mapping if it has Length bytes; another one is unmapped.
  std::uint8_t* Take(std::size_t Length) {
    std::unique_lock Lock(FLock);
    std::uint8_t* Data = std::exchange(FData, nullptr);
    const std::size_t Kept = std::exchange(FLength, 0);
    Lock.unlock();
    if (!Data || Kept == Length) return Data;
    munmap(Data, Kept);
    return nullptr;
  }

private:
  std::mutex FLock;
  std::uint8_t* FData = nullptr;
  std::size_t FLength = 0;
};

TKeptPages Kept;
thread_local int ReuseScopes = 0;

}  // namespace

TBitmapStorage::TReusePages::TReusePages() { ++ReuseScopes; }
TBitmapStorage::TReusePages::~TReusePages() { --ReuseScopes; }
void TBitmapStorage::TReusePages::Drop() { Kept.Keep(nullptr, 0); }

TBitmapStorage::TBitmapStorage(std::size_t Bytes, TContent Content) {
  if (Bytes == 0) return;
  if (KernelPages && Bytes >= HugePageSize) {
    const std::size_t Length = MappedLength(Bytes);
    if (ReuseScopes > 0 && Length >= Bytes && (FData = Kept.Take(Length))) {
      FMapped = Length;
      // Giving the pages back clears them for less than writing zeros.
      if (Content == Cleared && madvise(FData, FMapped, MADV_DONTNEED) != 0) std::memset(FData, 0, FMapped);
      return;
    }
    FData = MapHugeAligned(Bytes, FMapped);  // the kernel's pages come cleared
    return;
  }
  FData = static_cast<std::uint8_t*>(Content == Cleared ? std::calloc(Bytes, 1) : std::malloc(Bytes));
}

TBitmapStorage::TBitmapStorage(TBitmapStorage&& Other) noexcept
    : FData(std::exchange(Other.FData, nullptr)), FMapped(std::exchange(Other.FMapped, 0)) {}

TBitmapStorage& TBitmapStorage::operator=(TBitmapStorage&& Other) noexcept {
  if (this != &Other) {
    Reset();
    FData = std::exchange(Other.FData, nullptr);
    FMapped = std::exchange(Other.FMapped, 0);
  }
  return *this;
}

TBitmapStorage::~TBitmapStorage() { Reset(); }

std::size_t TBitmapStorage::Discard(std::size_t From, std::size_t To) {
  if (!FMapped) return From;
  // Whole huge pages only: a part of one would split it.
  const std::size_t First = (From + HugePageSize - 1) / HugePageSize * HugePageSize;
  const std::size_t Last = std::min(To, FMapped) / HugePageSize * HugePageSize;
  if (First >= Last || madvise(FData + First, Last - First, MADV_DONTNEED) != 0) return From;
  return Last;
}

void TBitmapStorage::UseSmallPages() {
  if (FMapped) madvise(FData, FMapped, MADV_NOHUGEPAGE);
}

void TBitmapStorage::Reset() {
  if (FMapped && ReuseScopes > 0)
    Kept.Keep(FData, FMapped);
  else if (FMapped)
    munmap(FData, FMapped);
  else
    std::free(FData);
  FData = nullptr;
  FMapped = 0;
}
