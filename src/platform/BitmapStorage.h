// The pixel memory of a bitmap. Pictures of 2 MB and more take whole pages
// straight from the kernel, 2 MB-aligned and, but for the tail, advised for
// transparent huge pages: a fresh picture then costs one page fault per 2 MB
// instead of one per 4 KB, and the kernel's pages come cleared, so clearing
// costs nothing.
// Smaller ones come from the heap, cleared only when asked.
#pragma once

#include <cstddef>
#include <cstdint>

// Under AddressSanitizer pixel memory stays on the heap, where reads and
// writes past its end are caught.
#if defined(__SANITIZE_ADDRESS__)
#define PERLINDRE_HEAP_PIXELS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PERLINDRE_HEAP_PIXELS 1
#endif
#endif

class TBitmapStorage {
public:
  // Whether the caller needs the bytes cleared, or writes every one itself.
  enum TContent { Cleared, Undefined };

  TBitmapStorage() = default;
  // Bytes bytes, or none (Data() null) when the memory cannot be had.
  TBitmapStorage(std::size_t Bytes, TContent Content);
  TBitmapStorage(TBitmapStorage&& Other) noexcept;
  TBitmapStorage& operator=(TBitmapStorage&& Other) noexcept;
  TBitmapStorage(const TBitmapStorage&) = delete;
  TBitmapStorage& operator=(const TBitmapStorage&) = delete;
  ~TBitmapStorage();

  std::uint8_t* Data() const { return FData; }
  explicit operator bool() const { return FData != nullptr; }
  void Reset();

  // From this size on, pictures take huge pages.
  static constexpr std::size_t HugePageSize = std::size_t(2) << 20;
#ifdef PERLINDRE_HEAP_PIXELS
  static constexpr bool KernelPages = false;
#else
  static constexpr bool KernelPages = true;
#endif

private:
  std::uint8_t* FData = nullptr;
  std::size_t FMapped = 0;  // bytes mapped from the kernel; 0 for heap memory
};
