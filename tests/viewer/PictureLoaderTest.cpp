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
