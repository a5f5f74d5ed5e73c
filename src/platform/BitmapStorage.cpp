#include "platform/BitmapStorage.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Maps Bytes rounded up to whole pages at a huge-page boundary: maps one huge
// page more than needed and gives back both ends. Only the whole huge pages
// are advised for them: the tail takes small pages, so that a picture costs
// no more than its own size (a huge page there would be up to 2 MB more).
std::uint8_t* MapHugeAligned(std::size_t Bytes, std::size_t& Mapped) {
  constexpr std::size_t Huge = TBitmapStorage::HugePageSize;
  const auto Page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t Length = (Bytes + Page - 1) / Page * Page;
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

}  // namespace

TBitmapStorage::TBitmapStorage(std::size_t Bytes, TContent Content) {
  if (Bytes == 0) return;
  if (KernelPages && Bytes >= HugePageSize) {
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

void TBitmapStorage::Reset() {
  if (FMapped)
    munmap(FData, FMapped);
  else
    std::free(FData);
  FData = nullptr;
  FMapped = 0;
}
