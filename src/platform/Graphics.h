// Pictures: the abstract TGraphic with class references that the picture
// loader and the format registry use, and TBitmap, the device-independent
// bitmap every reader fills.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BitmapStorage.h"
#include "platform/Classes.h"
#include "platform/Palettes.h"
#include "platform/SysUtils.h"
#include "platform/Types.h"

// A picture cannot be loaded or created: damaged data, an unknown format, a
// size beyond the pixel limit.
class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};

// Colours are 0x00BBGGRR.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) { return R | (G << 8) | (TColor(B) << 16); }
constexpr std::uint8_t GetRValue(TColor C) { return C & 0xFF; }
constexpr std::uint8_t GetGValue(TColor C) { return (C >> 8) & 0xFF; }
constexpr std::uint8_t GetBValue(TColor C) { return (C >> 16) & 0xFF; }

enum TProgressStage { psStarting, psRunning, psEnding };

class TGraphic;
using TProgressEvent = std::function<void(TGraphic* Sender, TProgressStage Stage, std::uint8_t PercentDone,
                                          bool RedrawNow, const TRect& R, const std::string& Msg)>;

// ---------------------------------------------------------------------------
// Class references. A TGraphicClass names a picture class and can create it,
// probe a stream for it (library readers only) and test its ancestry.

struct TGraphicClassInfo;
using TGraphicClass = const TGraphicClassInfo*;

struct TGraphicClassInfo {
  std::string_view ClassName;
  TGraphicClass Parent;                   // null for TGraphic
  std::unique_ptr<TGraphic> (*Factory)();  // null for abstract classes
  bool (*CanLoadStream)(TStream&);         // null where the class does not probe content

  bool InheritsFrom(TGraphicClass Ancestor) const;
  std::unique_ptr<TGraphic> Create() const;
};

namespace graphic_class_detail {
template <class T>
constexpr bool HasStreamProbe = requires(TStream& S) {
  { T::CanLoad(S) } -> std::same_as<bool>;
};

template <class T, class Parent>
TGraphicClassInfo Describe(std::string_view Name) {
  TGraphicClassInfo Info{Name, Parent::StaticClass(), nullptr, nullptr};
  if constexpr (!std::is_abstract_v<T>) Info.Factory = []() -> std::unique_ptr<TGraphic> { return std::make_unique<T>(); };
  if constexpr (HasStreamProbe<T>) Info.CanLoadStream = [](TStream& S) { return T::CanLoad(S); };
  return Info;
}
}  // namespace graphic_class_detail

// Inside a class body: names the class and its parent for class references.
#define DECLARE_GRAPHIC_CLASS(Class, ParentClass) \
public:                                           \
  using inherited = ParentClass;                  \
  static TGraphicClass StaticClass();             \
  TGraphicClass ClassType() const override { return StaticClass(); }

// In the class's source file.
#define DEFINE_GRAPHIC_CLASS(Class)                                                              \
  TGraphicClass Class::StaticClass() {                                                           \
    static const TGraphicClassInfo Info = graphic_class_detail::Describe<Class, Class::inherited>(#Class); \
    return &Info;                                                                                \
  }

// ---------------------------------------------------------------------------

class TGraphic {
public:
  TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;
  virtual ~TGraphic() = default;

  static TGraphicClass StaticClass();
  virtual TGraphicClass ClassType() const { return StaticClass(); }
  std::string_view ClassName() const { return ClassType()->ClassName; }
  bool InheritsFrom(TGraphicClass Ancestor) const { return ClassType()->InheritsFrom(Ancestor); }

  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  // Opens FileName read-only and calls LoadFromStream.
  virtual void LoadFromFile(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName);
  virtual void Assign(const TGraphic& Source) = 0;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }

  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value) { FTransparent = Value; }

  // The size the caller means to show the picture at, set before loading.
  // Pictures that can be made at several sizes (a metafile drawn, one of a
  // Photo-CD pack's resolutions) take the one that best fits it; the others
  // ignore it. 0 x 0 asks for the natural size.
  TSize PreferredSize() const { return FPreferredSize; }
  void SetPreferredSize(TSize Value) { FPreferredSize = Value; }

  // Optional; called by Progress.
  TProgressEvent OnProgress;
  void Progress(TProgressStage Stage, std::uint8_t PercentDone, bool RedrawNow, const TRect& R,
                const std::string& Msg);

private:
  bool FTransparent = false;
  TSize FPreferredSize;
};

// ---------------------------------------------------------------------------

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Whether the fourth byte of a 32-bit pixel is alpha.
enum TAlphaFormat { afIgnored, afDefined };

class TBitmap;

struct TBrush {
  TColor Color = clWhite;
};

class TCanvas {
public:
  explicit TCanvas(TBitmap& Owner) : FOwner(Owner) {}
  TBrush Brush;
  // Drawing is single-threaded here; the pair is kept for callers that
  // bracket their drawing.
  void Lock() {}
  void Unlock() {}
  // Fills R (clipped to the bitmap) with Brush.Color; indexed bitmaps take
  // the nearest colour of their palette.
  void FillRect(const TRect& R);

private:
  TBitmap& FOwner;
};

// Rows are stored top row first, each padded to a multiple of 4 bytes, with
// 1, 4, 8, 16, 24 or 32 bits per pixel. 15-bit pixels are little-endian
// words x RRRRR GGGGG BBBBB, 16-bit ones RRRRR GGGGGG BBBBB, 24-bit ones
// blue, green, red, 32-bit ones blue, green, red and a fourth byte. A bitmap
// without a format (pfDevice) that is given a size stores 32-bit pixels, the
// display's depth. Every change of size or format gives zeroed rows, unless
// the caller says it writes every row itself.
class TBitmap : public TGraphic {
  DECLARE_GRAPHIC_CLASS(TBitmap, TGraphic)
public:
  TBitmap();
  ~TBitmap() override;

  // The largest number of pixels a bitmap may have; larger sizes raise
  // EInvalidGraphic before anything is allocated. Programs may raise it.
  // By default Pillow's: it refuses larger pictures as decompression bombs
  // (ImageMagick's default policy stops at 128 megapixels). A picture at the
  // limit takes 537 MB in 24 bits, 716 MB in 32.
  static constexpr std::int64_t DefaultPixelLimit = 178'956'970;
  static std::int64_t PixelLimit();
  static void SetPixelLimit(std::int64_t Limit);

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // pfCustom has no storage and raises EInvalidGraphic.
  void SetPixelFormat(TPixelFormat Value);
  int BitsPerPixel() const;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(std::int64_t Value) { SetSize(Value, FHeight); }
  void SetHeight(std::int64_t Value) { SetSize(FWidth, Value); }
  // Negative sizes, more pixels than the limit and rows that cannot be
  // allocated raise EInvalidGraphic and leave the bitmap as it was.
  void SetSize(std::int64_t NewWidth, std::int64_t NewHeight);
  // The same for a caller that writes every row before the bitmap is shown
  // (a reader that clears the rows it does not reach): new rows are not
  // cleared first.
  void SetSize(std::int64_t NewWidth, std::int64_t NewHeight, TBitmapStorage::TContent Content);

  // Releases the image (the Handle := 0 of a reader's first step): no
  // pixels, no size, no palette, format pfDevice, not transparent.
  void ReleaseImage();

  HPALETTE Palette() const { return FPalette; }
  // The bitmap keeps the handle; a null handle removes the palette.
  void SetPalette(HPALETTE Value);
  // The colours that pixel values of an indexed format stand for: 2^bits
  // entries taken from the palette, black where it has none. Without a
  // palette: black and white for 1 bit, the system palette for 4 bits and a
  // grey ramp for 8 bits. Empty for the other formats. Built when the
  // format or the palette changes, not on every call.
  const std::vector<TPaletteEntry>& ColorTable() const { return FColorTable; }

  std::size_t RowBytes() const { return FRowBytes; }
  // For a caller done with rows First .. Last-1 for good: gives back the
  // memory of as much of them as whole pages allow (large bitmaps only).
  // Their content is undefined afterwards. Returns the first row from which
  // nothing was given back, where the next call should start.
  int DiscardRows(int First, int Last);
  // Asks for small pages for the pixels (see TBitmapStorage::UseSmallPages).
  void UseSmallPages() { FBits.UseSmallPages(); }
  // Row 0 is the top. A row outside 0 .. Height-1 raises EInvalidGraphic.
  std::uint8_t* ScanLine(std::int64_t Row);
  const std::uint8_t* ScanLine(std::int64_t Row) const;

  TCanvas& Canvas() { return FCanvas; }

  TAlphaFormat AlphaFormat() const { return FAlphaFormat; }
  void SetAlphaFormat(TAlphaFormat Value) { FAlphaFormat = Value; }

  // Without a colour of its own, the colour of the bottom-left pixel.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value) { FTransparentColor = Value; }

  // The colour of one pixel (clNone outside the bitmap).
  TColor Pixel(int X, int Y) const;
  // Row Row as Width red, green, blue, alpha bytes: alpha from 32-bit pixels
  // when AlphaFormat is afDefined, 0 for the transparent colour when the
  // bitmap is Transparent, 255 otherwise.
  void ReadRGBA(int Row, std::uint8_t* Target) const;
  // The same for pixels First .. First + Count - 1 of the row only (those
  // inside it), for writers that keep a slice of a wide row, not the row.
  void ReadRGBA(int Row, int First, int Count, std::uint8_t* Target) const;

  void Assign(const TGraphic& Source) override;
  // Takes Source's pixels, format, palette, alpha and transparency without
  // copying them, and leaves Source released.
  void TakeImage(TBitmap& Source);
  // Windows bitmap files (.bmp, .dib, .rle).
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;

private:
  void Allocate(TPixelFormat NewFormat, std::int64_t NewWidth, std::int64_t NewHeight,
                TBitmapStorage::TContent Content = TBitmapStorage::Cleared);
  void BuildColorTable();
  TPaletteEntry DecodePixel(const std::uint8_t* Row, int X, const std::vector<TPaletteEntry>& Table) const;

  TBitmapStorage FBits;
  TPixelFormat FPixelFormat = pfDevice;
  int FWidth = 0, FHeight = 0;
  std::size_t FRowBytes = 0;
  HPALETTE FPalette;
  std::vector<TPaletteEntry> FColorTable;
  TAlphaFormat FAlphaFormat = afIgnored;
  TColor FTransparentColor = clDefault;
  TCanvas FCanvas{*this};
};
