/*
 * Implements run-time class lookup for pictures, solid fills, and the pixel storage and colour
 * decoding of bitmaps. Changes of size or format go through Allocate, which swaps in new rows and
 * rebuilds the colour table from the palette. Reading runs the other way: ScanLine finds a row,
 * DecodePixel turns stored bits into a colour, and Pixel and ReadRGBA build on both. The format,
 * row size, palette and colour table must agree, so whatever changes the format or palette must
 * also refresh the table. The pixel limit is shared by all bitmaps.
 */
#include "platform/Graphics.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------
// Class references

bool TGraphicClassInfo::InheritsFrom(TGraphicClass Ancestor) const {
  // The walk starts at the class itself, so a class counts as its own ancestor. Comparing
  // addresses is enough because each StaticClass returns one static object.
  for (TGraphicClass C = this; C; C = C->Parent)
    if (C == Ancestor) return true;
  return false;
}

std::unique_ptr<TGraphic> TGraphicClassInfo::Create() const {
  if (!Factory) throw EInvalidGraphic(Format("La classe %s ne peut pas être créée", {std::string(ClassName)}));
  return Factory();
}

TGraphicClass TGraphic::StaticClass() {
  // Written out by hand because Describe needs a parent class, and the root has none; the null
  // parent ends the walk in InheritsFrom.
  static const TGraphicClassInfo Info{"TGraphic", nullptr, nullptr, nullptr};
  return &Info;
}

// ---------------------------------------------------------------------------
// TGraphic

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream Stream(FileName, fmOpenRead);
  LoadFromStream(Stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(Stream);
}

void TGraphic::Progress(TProgressStage Stage, std::uint8_t PercentDone, bool RedrawNow, const TRect& R,
                        const std::string& Msg) {
  // Calling an empty std::function would throw, so a picture without a handler skips the report.
  if (OnProgress) OnProgress(this, Stage, PercentDone, RedrawNow, R, Msg);
}

// ---------------------------------------------------------------------------
// TCanvas

namespace {

// Compares squared distances in red, green and blue. On a tie the lowest index wins, and an empty
// table gives 0.
int NearestEntry(const std::vector<TPaletteEntry>& Table, TColor Color) {
  int Best = 0;
  long BestDistance = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < Table.size(); ++i) {
    long DR = long(Table[i].peRed) - GetRValue(Color), DG = long(Table[i].peGreen) - GetGValue(Color),
         DB = long(Table[i].peBlue) - GetBValue(Color);
    long Distance = DR * DR + DG * DG + DB * DB;
    if (Distance < BestDistance) {
      BestDistance = Distance;
      Best = static_cast<int>(i);
    }
  }
  return Best;
}

}  // namespace

void TCanvas::FillRect(const TRect& R) {
  TBitmap& B = FOwner;
  int Left = std::max(R.Left, 0), Top = std::max(R.Top, 0);
  int Right = std::min(R.Right, B.Width()), Bottom = std::min(R.Bottom, B.Height());
  // Also catches rectangles wholly outside the bitmap or inverted, for which ScanLine(Top) below
  // could raise.
  if (Left >= Right || Top >= Bottom) return;
  std::uint8_t Red = GetRValue(Brush.Color), Green = GetGValue(Brush.Color), Blue = GetBValue(Brush.Color);
  int Bits = B.BitsPerPixel();
  std::uint32_t Value = 0;  // the pixel as stored
  switch (B.PixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: Value = static_cast<std::uint32_t>(NearestEntry(B.ColorTable(), Brush.Color)); break;
    // Keeps the top bits of each channel: pure red, 255, becomes 31 << 10 = 0x7C00.
    case pf15bit: Value = ((Red >> 3) << 10) | ((Green >> 3) << 5) | (Blue >> 3); break;
    case pf16bit: Value = ((Red >> 3) << 11) | ((Green >> 2) << 5) | (Blue >> 3); break;
    // Blue sits lowest because the copy loop writes the low byte first. In 32 bits the fourth byte
    // becomes 0.
    default: Value = Blue | (Green << 8) | (std::uint32_t(Red) << 16); break;
  }
  if (Bits < 8) {
    int PerByte = 8 / Bits;
    for (int Y = Top; Y < Bottom; ++Y) {
      std::uint8_t* Row = B.ScanLine(Y);
      for (int X = Left; X < Right; ++X) {
        // The leftmost pixel sits in the highest bits. In 4 bits, X = 5 gives 8 - 4 * 2 = 0, the
        // low half of byte 2; in 1 bit, X = 10 gives 8 - 3 = 5 in byte 1. The mask leaves the
        // neighbouring pixels in that byte alone.
        int Shift = 8 - Bits * (X % PerByte + 1);
        std::uint8_t Mask = static_cast<std::uint8_t>(((1 << Bits) - 1) << Shift);
        Row[X / PerByte] = static_cast<std::uint8_t>((Row[X / PerByte] & ~Mask) | ((Value << Shift) & Mask));
      }
    }
    return;
  }
  // Whole bytes: one row is made pixel by pixel, the others are copies of it.
  const std::size_t Bytes = static_cast<std::size_t>(Bits / 8);
  std::uint8_t* First = B.ScanLine(Top) + std::size_t(Left) * Bytes;
  for (int X = 0; X < Right - Left; ++X)
    for (std::size_t k = 0; k < Bytes; ++k) First[std::size_t(X) * Bytes + k] = static_cast<std::uint8_t>(Value >> (8 * k));
  const std::size_t Span = std::size_t(Right - Left) * Bytes;
  for (int Y = Top + 1; Y < Bottom; ++Y) std::memcpy(B.ScanLine(Y) + std::size_t(Left) * Bytes, First, Span);
}

// ---------------------------------------------------------------------------
// TBitmap

DEFINE_GRAPHIC_CLASS(TBitmap)

namespace {
// Atomic, so one thread may change the limit while another is sizing a bitmap.
std::atomic<std::int64_t> GPixelLimit{TBitmap::DefaultPixelLimit};

int BitsOf(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;  // pf32bit and the display's own format
  }
}
}  // namespace

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

std::int64_t TBitmap::PixelLimit() { return GPixelLimit; }
void TBitmap::SetPixelLimit(std::int64_t Limit) { GPixelLimit = Limit; }

int TBitmap::BitsPerPixel() const { return BitsOf(FPixelFormat); }

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == pfCustom) throw EInvalidGraphic("Format de pixel invalide.");
  // Pixels are not converted: a new format gives cleared rows of the same size, while setting the
  // current format again keeps the image.
  if (Value != FPixelFormat) Allocate(Value, FWidth, FHeight);
}

void TBitmap::SetSize(std::int64_t NewWidth, std::int64_t NewHeight) {
  SetSize(NewWidth, NewHeight, TBitmapStorage::Cleared);
}

void TBitmap::SetSize(std::int64_t NewWidth, std::int64_t NewHeight, TBitmapStorage::TContent Content) {
  // An unchanged size keeps the existing pixels, even when Content asks for cleared rows.
  if (NewWidth != FWidth || NewHeight != FHeight) Allocate(FPixelFormat, NewWidth, NewHeight, Content);
}

// Works on a local buffer and touches the members only once the checks and the allocation have
// succeeded, so a refused size leaves the old image intact. Old and new rows therefore exist
// together for a moment. The palette is kept and applied to the new format.
void TBitmap::Allocate(TPixelFormat NewFormat, std::int64_t NewWidth, std::int64_t NewHeight,
                       TBitmapStorage::TContent Content) {
  constexpr std::int64_t MaxSide = std::numeric_limits<int>::max();
  if (NewWidth < 0 || NewHeight < 0 || NewWidth > MaxSide || NewHeight > MaxSide)
    throw EInvalidGraphic(Format("Taille d'image invalide : %d x %d.", {NewWidth, NewHeight}));
  std::int64_t Pixels = NewWidth * NewHeight;  // both below 2^31: no overflow
  if (Pixels > PixelLimit())
    throw EInvalidGraphic(Format("Image trop grande : %d x %d pixels dépassent la limite de %d pixels.",
                                 {NewWidth, NewHeight, PixelLimit()}));
  // Row bytes: the pixels' bits rounded up to whole 32-bit words.
  std::int64_t RowBytes = (NewWidth * BitsOf(NewFormat) + 31) / 32 * 4;
  // For example, 5 pixels in 24 bits are 120 bits, so RowBytes is (120 + 31) / 32 * 4 = 16.
  std::int64_t Total = RowBytes * NewHeight;  // at most 2^31 * 32 / 8 * 2^31: fits 64 bits
  TBitmapStorage Bits;
  // An empty bitmap holds no storage, so width and height can be set one after the other without
  // allocating for the first.
  if (Total > 0) {
    // Matters where size_t is narrower than 64 bits: the cast below would otherwise cut the size
    // short and allocate too little.
    if (static_cast<std::uint64_t>(Total) > std::numeric_limits<std::size_t>::max() / 2)
      throw EInvalidGraphic("Mémoire insuffisante pour l'image.");
    Bits = TBitmapStorage(static_cast<std::size_t>(Total), Content);
    if (!Bits) throw EInvalidGraphic("Mémoire insuffisante pour l'image.");
  }
  FBits = std::move(Bits);
  FPixelFormat = NewFormat;
  FWidth = static_cast<int>(NewWidth);
  FHeight = static_cast<int>(NewHeight);
  FRowBytes = static_cast<std::size_t>(RowBytes);
  BuildColorTable();
}

void TBitmap::TakeImage(TBitmap& Source) {
  // Without this, ReleaseImage would destroy the very image being taken.
  if (&Source == this) return;
  ReleaseImage();
  FBits = std::move(Source.FBits);
  FPixelFormat = Source.FPixelFormat;
  FWidth = Source.FWidth;
  FHeight = Source.FHeight;
  FRowBytes = Source.FRowBytes;
  // Must follow the copy of FPixelFormat, since SetPalette sizes the colour table by the current
  // format.
  SetPalette(Source.FPalette);
  FAlphaFormat = Source.FAlphaFormat;
  FTransparentColor = Source.FTransparentColor;
  SetTransparent(Source.Transparent());
  // The rows have moved away, so the size and format left in Source must be reset with them.
  Source.ReleaseImage();
}

int TBitmap::DiscardRows(int First, int Last) {
  First = std::clamp(First, 0, FHeight);
  // Last is held at or above First, so a reversed range counts as empty.
  Last = std::clamp(Last, First, FHeight);
  if (First == Last) return First;
  const std::size_t End = FBits.Discard(std::size_t(First) * FRowBytes, std::size_t(Last) * FRowBytes);
  // End is a byte offset and the division rounds down to the row holding it: with 1000-byte rows,
  // 4096 gives row 4.
  return static_cast<int>(End / FRowBytes);
}

void TBitmap::ReleaseImage() {
  FBits.Reset();
  FPixelFormat = pfDevice;
  FWidth = FHeight = 0;
  FRowBytes = 0;
  FPalette.reset();
  // Cleared directly, which matches what BuildColorTable gives for pfDevice, a 32-bit format.
  // OnProgress and the preferred size are not part of the image and stay.
  FColorTable.clear();
  FAlphaFormat = afIgnored;
  FTransparentColor = clDefault;
  SetTransparent(false);
}

void TBitmap::SetPalette(HPALETTE Value) {
  FPalette = std::move(Value);
  BuildColorTable();
}

void TBitmap::BuildColorTable() {
  std::vector<TPaletteEntry>& Table = FColorTable;
  int Bits = BitsPerPixel();
  if (Bits > 8) {
    Table.clear();
    return;
  }
  std::size_t Count = std::size_t(1) << Bits;
  // Zeroed first, so entries that a short palette does not supply stay black. The full 2^bits
  // entries let DecodePixel index the table with any stored value.
  Table.assign(Count, {});
  if (FPalette) {
    GetPaletteEntries(FPalette, 0, static_cast<std::uint32_t>(Count), Table.data());
  } else if (Bits == 4) {
    GetPaletteEntries(SystemPalette16(), 0, 16, Table.data());
  } else {
    for (std::size_t i = 0; i < Count; ++i) {
      // Spreads 0 to 255 evenly: two entries give 0 and 255, and 256 entries give Level = i.
      auto Level = static_cast<std::uint8_t>(i * 255 / (Count - 1));
      Table[i] = {Level, Level, Level, 0};
    }
  }
  // DecodePixel returns alpha in this field for the direct-colour formats, so the palette's own
  // flags are dropped.
  for (auto& E : Table) E.peFlags = 0;
}

std::uint8_t* TBitmap::ScanLine(std::int64_t Row) {
  if (Row < 0 || Row >= FHeight) throw EInvalidGraphic(Format("Index de ligne hors limites : %d.", {Row}));
  return FBits.Data() + static_cast<std::size_t>(Row) * FRowBytes;
}

// The cast is sound because the other overload only checks the row and computes an address; it
// changes no member.
const std::uint8_t* TBitmap::ScanLine(std::int64_t Row) const { return const_cast<TBitmap*>(this)->ScanLine(Row); }

// Does not check X, so callers must keep it inside the row. Alpha travels in peFlags: 255 for 15,
// 16 and 24 bits, and the stored fourth byte in 32 bits only when the format is afDefined.
TPaletteEntry TBitmap::DecodePixel(const std::uint8_t* Row, int X, const std::vector<TPaletteEntry>& Table) const {
  // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 255, where
  // a plain shift would stop at 248, and 16 becomes 128 + 4 = 132.
  auto Expand5 = [](unsigned V) { return static_cast<std::uint8_t>((V << 3) | (V >> 2)); };
  switch (FPixelFormat) {
    case pf1bit: return Table[(Row[X >> 3] >> (7 - (X & 7))) & 1];
    case pf4bit: return Table[(Row[X >> 1] >> ((X & 1) ? 0 : 4)) & 15];
    case pf8bit: return Table[Row[X]];
    case pf15bit: {
      unsigned W = Row[2 * X] | (Row[2 * X + 1] << 8);
      return {Expand5((W >> 10) & 31), Expand5((W >> 5) & 31), Expand5(W & 31), 255};
    }
    case pf16bit: {
      unsigned W = Row[2 * X] | (Row[2 * X + 1] << 8);
      unsigned G = (W >> 5) & 63;
      // Green has 6 bits, so its top two are repeated: 63 gives 252 + 3 = 255.
      return {Expand5(W >> 11), static_cast<std::uint8_t>((G << 2) | (G >> 4)), Expand5(W & 31), 255};
    }
    case pf24bit: return {Row[3 * X + 2], Row[3 * X + 1], Row[3 * X], 255};
    default:
      return {Row[4 * X + 2], Row[4 * X + 1], Row[4 * X],
              static_cast<std::uint8_t>(FAlphaFormat == afDefined ? Row[4 * X + 3] : 255)};
  }
}

TColor TBitmap::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return clNone;
  TPaletteEntry E = DecodePixel(ScanLine(Y), X, ColorTable());
  return RGB(E.peRed, E.peGreen, E.peBlue);
}

TColor TBitmap::TransparentColor() const {
  // clDefault lies outside the 24-bit colours, so it can mark "none set" without hiding a real
  // one.
  if (FTransparentColor != clDefault) return FTransparentColor;
  // clNone likewise matches no pixel, so nothing is keyed out when there is no bottom-left pixel.
  return FHeight > 0 ? Pixel(0, FHeight - 1) : clNone;
}

void TBitmap::ReadRGBA(int Row, std::uint8_t* Target) const { ReadRGBA(Row, 0, FWidth, Target); }

// Target receives the first pixel inside the row, not pixel First: First = -2 with Count = 5
// writes pixels 0 to 2, 12 bytes, with no gap for the two skipped.
void TBitmap::ReadRGBA(int Row, int First, int Count, std::uint8_t* Target) const {
  const std::uint8_t* Source = ScanLine(Row);
  const std::vector<TPaletteEntry>& Table = ColorTable();
  bool Keyed = Transparent();
  // Looked up on each call. Without a set colour this reads the bottom row, which must therefore
  // hold its final pixels before any row is read.
  TColor Key = Keyed ? TransparentColor() : clNone;
  const int From = std::clamp(First, 0, FWidth);
  // The sum is taken in 64 bits because First + Count may exceed an int. From as the lower bound
  // makes a negative Count an empty range.
  const auto To = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(First) + Count, From, FWidth));
  for (int X = From; X < To; ++X, Target += 4) {
    TPaletteEntry E = DecodePixel(Source, X, Table);
    if (Table.size()) E.peFlags = 255;  // palette entries carry no alpha
    Target[0] = E.peRed;
    Target[1] = E.peGreen;
    Target[2] = E.peBlue;
    // The key overrides stored alpha. It compares decoded colours, so different palette indices
    // with the same colour all become transparent.
    Target[3] = (Keyed && RGB(E.peRed, E.peGreen, E.peBlue) == Key) ? 0 : E.peFlags;
  }
}

void TBitmap::Assign(const TGraphic& Source) {
  if (&Source == this) return;
  const auto* Other = dynamic_cast<const TBitmap*>(&Source);
  if (!Other) throw EConvertError(Format("Impossible d'affecter un %s à un %s.",
                                         {std::string(Source.ClassName()), std::string(ClassName())}));
  Allocate(Other->FPixelFormat, Other->FWidth, Other->FHeight, TBitmapStorage::Undefined);  // copied over below
  // Format and width now match, so both bitmaps have the same row size and one copy covers all
  // rows. Empty bitmaps have no storage to copy.
  if (FBits) std::memcpy(FBits.Data(), Other->FBits.Data(), FRowBytes * static_cast<std::size_t>(FHeight));
  // Allocate built the colour table from the old palette; this rebuilds it from the source's.
  SetPalette(Other->FPalette);
  FAlphaFormat = Other->FAlphaFormat;
  FTransparentColor = Other->FTransparentColor;
  SetTransparent(Other->Transparent());
}
