// The bitmap to QImage adapter against TBitmap::ReadRGBA, format by format.
#include <QImage>
#include <QtTest>
#include <memory>
#include <random>
#include <stdexcept>

#include "BitmapImage.h"
#include "ViewerTestSupport.h"

namespace {

// Count is at most 256 here: the rows with a palette have 1, 4 or 8 bits per pixel, which makes 2,
// 16 or 256 entries.
HPALETTE RandomPalette(std::mt19937& Random, int Count) {
  TLogPalette Log;
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = static_cast<std::uint16_t>(Count);
  // Braced values are evaluated left to right, so one seed always gives the same colours.
  for (int i = 0; i < Count; ++i)
    Log.palPalEntry[i] = {std::uint8_t(Random()), std::uint8_t(Random()), std::uint8_t(Random()), 0};
  return CreatePalette(Log);
}

}  // namespace

class BitmapImageTest : public QObject {
  Q_OBJECT
private slots:
  void MatchesReadRGBA_data() {
    // Both enums travel through the table as int, which Qt's metatypes know without a declaration.
    QTest::addColumn<int>("PixelFormat");
    QTest::addColumn<bool>("WithPalette");
    QTest::addColumn<bool>("Alpha");
    QTest::addColumn<bool>("Transparent");
    QTest::addColumn<int>("Expected");  // QImage::Format
    struct TCase {
      const char* Name;
      TPixelFormat Format;
      bool WithPalette, Alpha, Transparent;
      QImage::Format Expected;
    };
    // A transparent colour leaves 8 bit bitmaps at Indexed8, since a colour table entry can carry
    // alpha. RGB555, RGB16 and BGR888 have no room for it, so those rows turn into ARGB32.
    const TCase Cases[] = {
        {"1 bit, palette", pf1bit, true, false, false, QImage::Format_Mono},
        {"1 bit, black and white", pf1bit, false, false, false, QImage::Format_Mono},
        {"4 bits, palette", pf4bit, true, false, false, QImage::Format_Indexed8},
        {"4 bits, system palette", pf4bit, false, false, false, QImage::Format_Indexed8},
        {"8 bits, palette", pf8bit, true, false, false, QImage::Format_Indexed8},
        {"8 bits, grey ramp", pf8bit, false, false, false, QImage::Format_Indexed8},
        {"8 bits, transparent colour", pf8bit, true, false, true, QImage::Format_Indexed8},
        {"15 bits", pf15bit, false, false, false, QImage::Format_RGB555},
        {"15 bits, transparent colour", pf15bit, false, false, true, QImage::Format_ARGB32},
        {"16 bits", pf16bit, false, false, false, QImage::Format_RGB16},
        {"16 bits, transparent colour", pf16bit, false, false, true, QImage::Format_ARGB32},
        {"24 bits", pf24bit, false, false, false, QImage::Format_BGR888},
        {"24 bits, transparent colour", pf24bit, false, false, true, QImage::Format_ARGB32},
        {"32 bits, fourth byte ignored", pf32bit, false, false, false, QImage::Format_RGB32},
        {"32 bits, alpha", pf32bit, false, true, false, QImage::Format_ARGB32},
        {"32 bits, alpha and transparent colour", pf32bit, false, true, true, QImage::Format_ARGB32},
        {"display format", pfDevice, false, false, false, QImage::Format_RGB32},
    };
    for (const TCase& C : Cases)
      QTest::newRow(C.Name) << int(C.Format) << C.WithPalette << C.Alpha << C.Transparent << int(C.Expected);
  }

  void MatchesReadRGBA() {
    QFETCH(int, PixelFormat);
    QFETCH(bool, WithPalette);
    QFETCH(bool, Alpha);
    QFETCH(bool, Transparent);
    QFETCH(int, Expected);

    // The three flags fill the low three bits, so every combination has a seed of its own and a
    // failure can be repeated: a format of value 3 with Alpha alone gives 3 x 8 + 2 = 26.
    std::mt19937 Random(PixelFormat * 8 + WithPalette * 4 + Alpha * 2 + Transparent);
    TBitmap Bitmap;
    // The display format is tested by leaving a new bitmap's format as it is.
    if (PixelFormat != pfDevice) Bitmap.SetPixelFormat(TPixelFormat(PixelFormat));
    // An odd width leaves part of a byte and row padding unused.
    Bitmap.SetSize(13, 5);
    // Comes after SetPixelFormat, because the number of entries follows from the bits per pixel.
    if (WithPalette) Bitmap.SetPalette(RandomPalette(Random, 1 << Bitmap.BitsPerPixel()));
    if (Alpha) Bitmap.SetAlphaFormat(afDefined);
    // Unused bits get random values too: at 1 bit per pixel, 13 pixels leave 3 bits of the second
    // byte over. A conversion that took them for pixels would differ from the reference.
    for (int Y = 0; Y < Bitmap.Height(); ++Y)
      for (std::size_t i = 0; i < Bitmap.RowBytes(); ++i) Bitmap.ScanLine(Y)[i] = std::uint8_t(Random());
    Bitmap.SetTransparent(Transparent);

    QImage Image = BitmapToQImage(Bitmap);
    QCOMPARE(int(Image.format()), Expected);
    QCOMPARE(Image.size(), QSize(13, 5));
    // Format_RGBA8888 has the bytes in the order R, G, B, A on every machine, so its rows can be
    // compared with those of ReadRGBA byte by byte.
    QImage RGBA = Image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> Reference(4 * 13);
    for (int Y = 0; Y < 5; ++Y) {
      Bitmap.ReadRGBA(Y, Reference.data());
      QCOMPARE(QByteArray(reinterpret_cast<const char*>(RGBA.constScanLine(Y)), 4 * 13),
               QByteArray(reinterpret_cast<const char*>(Reference.data()), 4 * 13));
    }
    // For Indexed8, Qt answers true only when some colour table entry is not opaque, so this also
    // shows that the transparent colour reached the table.
    if (Transparent) QVERIFY(Image.hasAlphaChannel());
  }

  void AnEmptyBitmapGivesANullImage() { QVERIFY(BitmapToQImage(TBitmap()).isNull()); }

  // Stretched copies are handed to Qt without a copy, in the colours and
  // transparency the conversion gives.
  void AnAdoptedBitmapSharesItsRows_data() {
    QTest::addColumn<bool>("Alpha");
    QTest::newRow("opaque") << false;
    QTest::newRow("alpha") << true;
  }
  void AnAdoptedBitmapSharesItsRows() {
    QFETCH(bool, Alpha);
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPixelFormat(pf32bit);
    Bitmap->SetSize(7, 3);
    Bitmap->SetAlphaFormat(Alpha ? afDefined : afIgnored);
    std::mt19937 Random(3);
    // X counts bytes, 7 pixels of 4. Without alpha every fourth byte (X = 3, 7, 11 ...) is 255, as
    // QImage's RGB32 expects: rows that are shared and not converted must already hold it.
    for (int Y = 0; Y < 3; ++Y)
      for (int X = 0; X < 28; ++X) Bitmap->ScanLine(Y)[X] = X % 4 == 3 && !Alpha ? 255 : std::uint8_t(Random());
    // Converted first, since the bitmap is moved away below.
    const QImage Expected = BitmapToQImage(*Bitmap);
    // Noted while the bitmap is still ours. The address stays good only if the image keeps the
    // bitmap's memory alive.
    const uchar* Rows = Bitmap->ScanLine(0);
    const QImage Image = AdoptBitmap(std::move(Bitmap));
    // The same address means that no row was copied.
    QCOMPARE(Image.constBits(), Rows);
    QCOMPARE(Image, Expected);
    QCOMPARE(Image.hasAlphaChannel(), Alpha);
  }

  void OnlyThirtyTwoBitBitmapsAreAdopted() {
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPixelFormat(pf24bit);
    Bitmap->SetSize(2, 2);
    // A bitmap of another depth is refused, not quietly converted, as a converted copy could no
    // longer share its rows.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, AdoptBitmap(std::move(Bitmap)));
  }
};

PERLINDRE_VIEWER_TEST_MAIN(BitmapImageTest)
#include "BitmapImageTest.moc"
