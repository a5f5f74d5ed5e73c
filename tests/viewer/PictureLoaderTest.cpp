// What the worker makes of a file: one copy per area, fitted or stretched,
// and loads that end early and cleanly when abandoned, whichever reader runs.
#include <QImage>
#include <QtTest>

#include "PictureLoader.h"
#include "ViewerTestSupport.h"
#include "ZuridurAr/readers/Targa.h"
#include "platform/Picture.h"

namespace {

// Left half red, right half blue, 300 x 200.
QImage HalfAndHalf() {
  QImage Image(300, 200, QImage::Format_RGB32);
  Image.fill(Qt::blue);
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 150; ++X) Image.setPixel(X, Y, qRgb(255, 0, 0));
  return Image;
}

class EStopped : public std::exception {};

// HalfAndHalf as a placeable WMF of 300 x 200 units at 96 per inch: two
// rectangles without a pen.
std::string HalfAndHalfDrawing() {
  std::string Out;
  auto Word = [&Out](int V) { Out += char(V & 0xFF), Out += char((V >> 8) & 0xFF); };
  auto Record = [&Word](int Function, std::initializer_list<int> Parameters) {
    Word(3 + int(Parameters.size()));
    Word(0);
    Word(Function);
    for (int P : Parameters) Word(P);
  };
  for (int V : {0xCDD7, 0x9AC6, 0, 0, 0, 300, 200, 96, 0, 0, 0}) Word(V);   // placeable header
  for (int V : {1, 9, 0x0300, 0, 0, 3, 8, 0, 0}) Word(V);                   // header: largest record 8 words
  Record(0x020C, {200, 300});                 // SetWindowExt
  Record(0x02FA, {5, 0, 0, 0, 0});            // CreatePenIndirect: none
  Record(0x012D, {0});                        // SelectObject
  Record(0x02FC, {0, 0x00FF, 0, 0});          // CreateBrushIndirect: red
  Record(0x012D, {1});
  Record(0x041B, {200, 150, 0, 0});           // Rectangle: bottom, right, top, left
  Record(0x02FC, {0, 0, 0x00FF, 0});          // blue
  Record(0x012D, {2});
  Record(0x041B, {200, 300, 0, 150});
  Record(0x0000, {});
  return Out;
}

}  // namespace

class PictureLoaderTest : public TViewerTestCase {
  Q_OBJECT

  // HalfAndHalf in a file of Format: written by Qt, or by the library for
  // Targa.
  std::string Save(const QString& Format) {
    const QString Path = Root + "picture." + Format;
    if (Format == "tga") {
      TTargaGraphic Targa;
      Targa.SetPixelFormat(pf24bit);
      Targa.SetSize(300, 200);
      const QImage Image = HalfAndHalf().convertToFormat(QImage::Format_BGR888);
      for (int Y = 0; Y < 200; ++Y) std::memcpy(Targa.ScanLine(Y), Image.constScanLine(Y), 900);
      Targa.SaveToFile(NativePath(Path));
    } else if (!HalfAndHalf().save(Path, Format.toLatin1().constData())) {
      qFatal("cannot write %s", qPrintable(Path));
    }
    return NativePath(Path);
  }

  void Formats() {
    QTest::addColumn<QString>("Format");
    for (const char* F : {"png", "tga", "ppm", "jpg", "bmp"}) QTest::newRow(F) << QString(F);
  }

private slots:
  void ACopyForEachArea_data() {
    QTest::addColumn<bool>("Keep");
    QTest::addColumn<QList<QSize>>("Sizes");
    QTest::newRow("stretched") << false << QList<QSize>{QSize(1920, 1080), QSize(100, 50)};
    QTest::newRow("proportions kept") << true << QList<QSize>{QSize(1620, 1080), QSize(75, 50)};
  }
  void ACopyForEachArea() {
    QFETCH(bool, Keep);
    QFETCH(QList<QSize>, Sizes);
    const TPreparedPicture Prepared = LoadPicture({Save("png"), {QSize(1920, 1080), QSize(100, 50)}, Keep}, {});
    QCOMPARE(Prepared.Original, QSize(300, 200));
    QCOMPARE(Prepared.Copies.size(), std::size_t(2));
    for (std::size_t I = 0; I < 2; ++I) {
      const QImage& Copy = Prepared.Copies[I];
      QCOMPARE(Copy.size(), Sizes[qsizetype(I)]);
      QCOMPARE(Copy.pixel(0, Copy.height() / 2), qRgb(255, 0, 0));
      QCOMPARE(Copy.pixel(Copy.width() - 1, Copy.height() / 2), qRgb(0, 0, 255));
    }
  }

  // A metafile is drawn at the size of each area, not stretched from one
  // bitmap: the edge between its halves stays a clean step at any size.
  void AMetafileIsDrawnForEachArea_data() { ACopyForEachArea_data(); }
  void AMetafileIsDrawnForEachArea() {
    QFETCH(bool, Keep);
    QFETCH(QList<QSize>, Sizes);
    WriteFile(Root + "drawing.wmf", HalfAndHalfDrawing());
    const TPreparedPicture Prepared =
        LoadPicture({NativePath(Root + "drawing.wmf"), {QSize(1920, 1080), QSize(100, 50)}, Keep}, {});
    QCOMPARE(Prepared.Original, QSize(300, 200));
    QCOMPARE(Prepared.Copies.size(), std::size_t(2));
    for (std::size_t I = 0; I < 2; ++I) {
      const QImage& Copy = Prepared.Copies[I];
      QCOMPARE(Copy.size(), Sizes[qsizetype(I)]);
      // libwmf insets the outer edges by half a unit: look inside them.
      QCOMPARE(Copy.pixel(Copy.width() / 4, Copy.height() / 2), qRgb(255, 0, 0));
      QCOMPARE(Copy.pixel(Copy.width() * 3 / 4, Copy.height() / 2), qRgb(0, 0, 255));
    }
    if (Keep) {
      const QImage& Large = Prepared.Copies[0];
      const int Edge = Large.width() / 2;
      QCOMPARE(Large.pixel(Edge - 2, 540), qRgb(255, 0, 0));
      QCOMPARE(Large.pixel(Edge + 1, 540), qRgb(0, 0, 255));
    }
  }

  void AFileThatCannotBeShownRaises() {
    WriteFile(Root + "bad.png", "not a picture");
    QVERIFY_THROWS_EXCEPTION(std::exception, LoadPicture({NativePath(Root + "bad.png"), {QSize(10, 10)}, false}, {}));
  }

  void AnAbandonedLoadEndsAtOnce_data() { Formats(); }
  void AnAbandonedLoadEndsAtOnce() {
    QFETCH(QString, Format);
    std::stop_source Stop;
    Stop.request_stop();
    QVERIFY_THROWS_EXCEPTION(EAbort, LoadPicture({Save(Format), {QSize(10, 10)}, false}, Stop.get_token()));
  }

  // Readers report every row; what the report's receiver throws passes
  // through the reader untouched, and the reader stays usable.
  void AnExceptionFromTheProgressReportPasses_data() {
    QTest::addColumn<QString>("Format");
    for (const char* F : {"png", "tga", "ppm"}) QTest::newRow(F) << QString(F);
  }
  void AnExceptionFromTheProgressReportPasses() {
    QFETCH(QString, Format);
    const std::string File = Save(Format);
    std::unique_ptr<TGraphic> Graphic = TPicture::FindExtension(Format.toStdString())->Create();
    int Rows = 0;
    Graphic->OnProgress = [&](TGraphic*, TProgressStage Stage, std::uint8_t, bool, const TRect&, const std::string&) {
      if (Stage == psRunning && ++Rows == 10) throw EStopped();
    };
    QVERIFY_THROWS_EXCEPTION(EStopped, Graphic->LoadFromFile(File));
    QCOMPARE(Rows, 10);
    // The same reader loads again afterwards.
    Graphic->OnProgress = nullptr;
    Graphic->LoadFromFile(File);
    QCOMPARE(Graphic->Width(), 300);
  }

  void FittedSizes_data() {
    QTest::addColumn<QSize>("Original");
    QTest::addColumn<QSize>("Area");
    QTest::addColumn<QSize>("Fitted");
    QTest::newRow("wide in tall") << QSize(400, 100) << QSize(300, 400) << QSize(300, 75);
    QTest::newRow("tall in wide") << QSize(100, 400) << QSize(400, 300) << QSize(75, 300);
    QTest::newRow("small enlarged") << QSize(4, 3) << QSize(800, 800) << QSize(800, 600);
    QTest::newRow("a line stays a pixel high") << QSize(10000, 1) << QSize(100, 100) << QSize(100, 1);
  }
  void FittedSizes() {
    QFETCH(QSize, Original);
    QFETCH(QSize, Area);
    QFETCH(QSize, Fitted);
    QCOMPARE(FittedSize(Original, Area, true), Fitted);
    QCOMPARE(FittedSize(Original, Area, false), Area);
  }
};

PERLINDRE_VIEWER_TEST_MAIN(PictureLoaderTest)
#include "PictureLoaderTest.moc"
