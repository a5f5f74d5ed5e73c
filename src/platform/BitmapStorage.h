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
  // Gives the whole huge pages inside bytes From .. To-1 back to the kernel
  // (they read as zeros afterwards) and returns where the part given back
  // ends; From when nothing was (heap memory, or no whole page inside).
  std::size_t Discard(std::size_t From, std::size_t To);
  // Takes back the advice for huge pages (kernel memory only), for memory
  // filled a little at a time where a huge page's first touch would bring
  // in 2 MB at once.
  void UseSmallPages();

  // While one lives on a thread, the pages of a large picture released on
  // that thread are kept (the last one's only), and the next large picture
  // of the same size made on such a thread takes them instead of fresh ones
  // from the kernel: a viewer decoding picture after picture skips the page
  // faults. A large picture of another size drops them first, so that
  // memory never holds both.
  class TReusePages {
  public:
    TReusePages();
    ~TReusePages();
    TReusePages(const TReusePages&) = delete;
    TReusePages& operator=(const TReusePages&) = delete;
    // Gives the kept pages back to the kernel (nothing left to decode).
    static void Drop();
  };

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
