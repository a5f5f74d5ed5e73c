/*
 * Turns library bitmaps into Qt images in two ways. BitmapToQImage picks a Qt format and a
 * matching row converter, copies row by row, then gives the transparent colour alpha 0, in the
 * colour table or pixel by pixel. AdoptBitmap copies nothing: the image takes over the bitmap and
 * its rows.
 */
#include "BitmapImage.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Converts one row of Width pixels; both rows are long enough for Width.
using TRowConverter = void (*)(const std::uint8_t* Source, uchar* Target, int Width);

// The two belong together: Convert must write exactly the pixel layout that Format makes Qt read.
struct TRowLayout {
  QImage::Format Format;
  TRowConverter Convert;
};

template <int BitsPerPixel>
void CopyRow(const std::uint8_t* Source, uchar* Target, int Width) {
  // Rounds up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2 bytes.
  std::memcpy(Target, Source, (std::size_t(Width) * BitsPerPixel + 7) / 8);
}

// Qt has no 4-bit format: one index byte per pixel, high nibble first.
void UnpackNibbles(const std::uint8_t* Source, uchar* Target, int Width) {
  // Pixel 2 is the high nibble of byte 1, pixel 3 its low one.
  for (int X = 0; X < Width; ++X) Target[X] = (Source[X >> 1] >> ((X & 1) ? 0 : 4)) & 15;
}

// Bitmap words are little-endian; Qt's 16-bit formats are in machine order.
void LittleEndianWords(const std::uint8_t* Source, uchar* Target, int Width) {
  auto* Words = reinterpret_cast<quint16*>(Target);
  for (int X = 0; X < Width; ++X) Words[X] = static_cast<quint16>(Source[2 * X] | (Source[2 * X + 1] << 8));
}

void BGRXToRGB32(const std::uint8_t* Source, uchar* Target, int Width) {
  auto* Pixels = reinterpret_cast<QRgb*>(Target);
  // The fourth byte is ignored; qRgb sets alpha to 255.
  for (int X = 0; X < Width; ++X, Source += 4) Pixels[X] = qRgb(Source[2], Source[1], Source[0]);
}

void BGRAToARGB32(const std::uint8_t* Source, uchar* Target, int Width) {
  auto* Pixels = reinterpret_cast<QRgb*>(Target);
  for (int X = 0; X < Width; ++X, Source += 4) Pixels[X] = qRgba(Source[2], Source[1], Source[0], Source[3]);
}

TRowLayout ChooseRowLayout(const TBitmap& Bitmap) {
  switch (Bitmap.PixelFormat()) {
    case pf1bit: return {QImage::Format_Mono, CopyRow<1>};
    case pf4bit: return {QImage::Format_Indexed8, UnpackNibbles};
    case pf8bit: return {QImage::Format_Indexed8, CopyRow<8>};
    case pf15bit: return {QImage::Format_RGB555, LittleEndianWords};
    case pf16bit: return {QImage::Format_RGB16, LittleEndianWords};
    case pf24bit: return {QImage::Format_BGR888, CopyRow<24>};
    default:
      if (Bitmap.AlphaFormat() == afDefined) return {QImage::Format_ARGB32, BGRAToARGB32};
      return {QImage::Format_RGB32, BGRXToRGB32};
  }
}

// The key is opaque (alpha 255), so it can equal colour table entries, which qRgb makes opaque
// too.
QRgb KeyOf(const TBitmap& Bitmap) {
  TColor Key = Bitmap.TransparentColor();
  return qRgb(GetRValue(Key), GetGValue(Key), GetBValue(Key));
}

// Indexed images: the entries of the transparent colour become clear.
void ClearKeyEntries(QImage& Image, QRgb Key) {
  QList<QRgb> Table = Image.colorTable();
  // Every entry equal to the key is cleared, duplicates included. Table is a copy, so it has to be
  // set back on the image.
  for (QRgb& Entry : Table)
    if (Entry == Key) Entry = qRgba(qRed(Key), qGreen(Key), qBlue(Key), 0);
  Image.setColorTable(Table);
}

// Direct colour: pixels of the transparent colour become clear, whatever
// alpha they had.
QImage ClearKeyPixels(const QImage& Source, QRgb Key) {
  QImage Image = Source.convertToFormat(QImage::Format_ARGB32);
  for (int Y = 0; Y < Image.height(); ++Y) {
    auto* Pixels = reinterpret_cast<QRgb*>(Image.scanLine(Y));
    // The OR forces alpha to 255 for the comparison only: with key 0xFFFF00FF, pixel 0x40FF00FF
    // matches and becomes 0x00FF00FF.
    for (int X = 0; X < Image.width(); ++X)
      if ((Pixels[X] | 0xFF000000u) == Key) Pixels[X] = qRgba(qRed(Key), qGreen(Key), qBlue(Key), 0);
  }
  return Image;
}

}  // namespace

QImage BitmapToQImage(const TBitmap& Bitmap) {
  if (Bitmap.Empty()) return {};
  const TRowLayout Layout = ChooseRowLayout(Bitmap);
  QImage Image(Bitmap.Width(), Bitmap.Height(), Layout.Format);
  // Empty bitmaps have already returned, so a null image here means Qt could not allocate it.
  if (Image.isNull()) throw std::bad_alloc();

  std::vector<TPaletteEntry> Table = Bitmap.ColorTable();
  if (!Table.empty()) {
    QList<QRgb> Colors;
    Colors.reserve(static_cast<qsizetype>(Table.size()));
    for (const TPaletteEntry& E : Table) Colors.push_back(qRgb(E.peRed, E.peGreen, E.peBlue));
    Image.setColorTable(Colors);
  }
  for (int Y = 0; Y < Bitmap.Height(); ++Y) Layout.Convert(Bitmap.ScanLine(Y), Image.scanLine(Y), Bitmap.Width());

  if (!Bitmap.Transparent()) return Image;
  // Without a colour table there are no entries to clear, so the pixels themselves are searched.
  if (Table.empty()) return ClearKeyPixels(Image, KeyOf(Bitmap));
  ClearKeyEntries(Image, KeyOf(Bitmap));
  return Image;
}

QImage AdoptBitmap(std::unique_ptr<TBitmap> Bitmap) {
  // Little-endian words of blue, green, red, alpha bytes read as 0xAARRGGBB.
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit rows are shared with Qt as they are");
  if (Bitmap->PixelFormat() != pf32bit) throw std::invalid_argument("AdoptBitmap needs a 32-bit bitmap");
  if (Bitmap->Empty()) return {};
  const QImage::Format Format = Bitmap->AlphaFormat() == afDefined ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  TBitmap* Owned = Bitmap.get();
  // Qt calls the deleter once the last image sharing these rows is gone, so the bitmap lives as
  // long as they do.
  QImage Image(Owned->ScanLine(0), Owned->Width(), Owned->Height(), qsizetype(Owned->RowBytes()), Format,
               [](void* P) { delete static_cast<TBitmap*>(P); }, Owned);
  if (Image.isNull()) throw std::bad_alloc();
  // Given up only after the null check: if that throws, the unique_ptr still owns the bitmap and
  // frees it.
  Bitmap.release();
  return Image;
}
