// Steps with pictures prepared by a worker: prefetched neighbours appear at
// once, the caption comes with the picture, overtaken steps are abandoned,
// user steps start the timer's interval again, menus and dialogs keep their
// cursor in full screen, and letterboxing.
#include <QGuiApplication>
#include <QtTest>

#include "ImageView.h"
#include "ViewerTestSupport.h"

namespace {

QRgb ColorOf(int I) { return qRgb(40 * I, 255 - 40 * I, 7); }
QRgb Shown(const TfImage& Image) { return Image.Image1->Picture().isNull() ? 0 : Image.Image1->Picture().pixel(0, 0); }

}  // namespace

class StepTest : public TViewerTestCase {
  Q_OBJECT

  // Six pictures 0.tpic .. 5.tpic, shown from 0 with its neighbours
  // prepared, the timer stopped and the gate closed.
  void StartOnSix(TViewerRun& Run, TGatedLoader& Gate) {
    for (int I = 0; I < 6; ++I) WritePicture(Root + QString::number(I) + ".tpic", ColorOf(I));
    QVERIFY(Run.Start());
    Run.Image.Timer1->stop();
    QCOMPARE(Shown(Run.Image), ColorOf(0));
    Gate.SetOpen(false);
    Gate.Forget();
  }
  QString Title(const TViewerRun& Run, int Index) { return QFile::decodeName(Run.Image.FFileList.at(Index).c_str()); }

private slots:
  void APrefetchedPictureAppearsWithTheKeyPress() {
    TGatedLoader Gate;
    TViewerRun Run({NativePath(Dir->path())}, Gate.Loader());
    StartOnSix(Run, Gate);
    // Both neighbours of 0 are ready: no event loop runs between the key
    // and the check.
    QTest::keyClick(&Run.Image, Qt::Key_Right);
    QCOMPARE(Run.Image.windowTitle(), Title(Run, 1));
    QCOMPARE(Shown(Run.Image), ColorOf(1));
    // Back onto 0, kept as the neighbour behind.
    QTest::keyClick(&Run.Image, Qt::Key_Left);
    QCOMPARE(Run.Image.windowTitle(), Title(Run, 0));
    QCOMPARE(Shown(Run.Image), ColorOf(0));
    Gate.SetOpen(true);
  }

  void TheCaptionChangesWhenThePictureAppears() {
    TGatedLoader Gate;
    TViewerRun Run({NativePath(Dir->path())}, Gate.Loader());
    StartOnSix(Run, Gate);
    QRgb AtCaption = 0;
    connect(&Run.Image, &QWidget::windowTitleChanged, &Run.Image, [&] { AtCaption = Shown(Run.Image); });
    Run.Image.FCurrentIndex = 3;
    Run.Image.ShowImageAt(3);
    QTest::qWait(20);
    // Not ready: the previous picture and caption stay.
    QCOMPARE(Run.Image.windowTitle(), Title(Run, 0));
    QCOMPARE(Shown(Run.Image), ColorOf(0));
    Gate.SetOpen(true);
    QTRY_COMPARE(Run.Image.windowTitle(), Title(Run, 3));
    QCOMPARE(AtCaption, ColorOf(3));
  }

  void ABurstOfStepsSettlesOnTheLastAfterOneDecode_data() {
    QTest::addColumn<int>("Key");
    QTest::addColumn<int>("Last");
    QTest::addColumn<QStringList>("Abandoned");
    QTest::addColumn<QStringList>("Completed");
    // The first step shows a prefetched neighbour at once, and the next one
    // ahead starts and waits; the second step wants that one, the third
    // abandons it, the fourth is never started for. Then the last alone, and
    // its neighbours: ahead first.
    QTest::newRow("forwards") << int(Qt::Key_Right) << 4 << QStringList({"2.tpic"})
                              << QStringList({"4.tpic", "5.tpic", "3.tpic"});
    QTest::newRow("backwards") << int(Qt::Key_Left) << 2 << QStringList({"4.tpic"})
                               << QStringList({"2.tpic", "1.tpic", "3.tpic"});
  }
  void ABurstOfStepsSettlesOnTheLastAfterOneDecode() {
    QFETCH(int, Key);
    QFETCH(int, Last);
    QFETCH(QStringList, Abandoned);
    QFETCH(QStringList, Completed);
    TGatedLoader Gate;
    TViewerRun Run({NativePath(Dir->path())}, Gate.Loader());
    StartOnSix(Run, Gate);
    for (int I = 0; I < 4; ++I) QTest::keyClick(&Run.Image, Qt::Key(Key));
    Gate.SetOpen(true);
    QVERIFY(Run.Settle());
    QCOMPARE(Run.Image.FCurrentIndex, Last);
    QCOMPARE(Run.Image.windowTitle(), Title(Run, Last));
    QCOMPARE(Shown(Run.Image), ColorOf(Last));
    QCOMPARE(Gate.Abandoned(), Abandoned);
    QCOMPARE(Gate.Completed(), Completed);
  }

  void OnlyThePicturesAroundTheCurrentOneAreKept() {
    TGatedLoader Gate;
    TViewerRun Run({NativePath(Dir->path())}, Gate.Loader());
    StartOnSix(Run, Gate);
    Gate.SetOpen(true);
    Run.Image.ShowImageAt(3);
    QVERIFY(Run.Settle());
    std::vector<std::string> Kept = Run.Image.Pictures->Kept();
    std::vector<std::string> Expected{Run.Image.FFileList[2], Run.Image.FFileList[3], Run.Image.FFileList[4]};
    std::sort(Kept.begin(), Kept.end());
    QCOMPARE(Kept, Expected);
  }

  void AStepByTheUserStartsTheIntervalAgain_data() {
    QTest::addColumn<int>("Source");  // 0 key, 1 wheel, 2 menu
    QTest::newRow("key") << 0;
    QTest::newRow("wheel") << 1;
    QTest::newRow("menu") << 2;
  }
  void AStepByTheUserStartsTheIntervalAgain() {
    QFETCH(int, Source);
    TGatedLoader Gate;
    TViewerRun Run({NativePath(Dir->path())}, Gate.Loader());
    StartOnSix(Run, Gate);
    Gate.SetOpen(true);
    // A coarse timer rounds what remains.
    Run.Image.Timer1->setTimerType(Qt::PreciseTimer);
    Run.Image.Timer1->start(60000);
    QTest::qWait(50);
    QVERIFY(Run.Image.Timer1->remainingTime() < 59960);
    if (Source == 0) QTest::keyClick(&Run.Image, Qt::Key_Right);
    if (Source == 1) Run.Image.FormMouseWheelDown();
    if (Source == 2) Run.Image.Suivante1->trigger();
    QVERIFY(Run.Image.Timer1->remainingTime() > 59960);
    QVERIFY(Run.Settle());
  }

  void InFullScreenMenusAndDialogsKeepTheirCursor() {
    TGatedLoader Gate;
    TViewerRun Run({NativePath(Dir->path())}, Gate.Loader());
    StartOnSix(Run, Gate);
    Gate.SetOpen(true);
    Run.Image.EnterFullScreen();
    QCOMPARE(Run.Image.cursor().shape(), Qt::BlankCursor);
    QCOMPARE(Run.Image.Image1->cursor().shape(), Qt::BlankCursor);
    // Nothing hides the cursor application-wide, so the menu, the options
    // dialog and message boxes (windows of their own) show theirs.
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(Run.Image.PopupMenu1->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(Run.Options.cursor().shape(), Qt::ArrowCursor);
    Run.Image.LeaveFullScreen();
    QCOMPARE(Run.Image.cursor().shape(), Qt::ArrowCursor);
  }

  void KeptProportionsLetterboxThePicture() {
    WriteFile(Root + "wide.tpic", "tpic 4 1 ff0000ff ff0000ff ff0000ff ff0000ff");
    TViewerRun Run({NativePath(Dir->path())});
    QVERIFY(Run.Start());
    Run.Image.resize(400, 300);
    Run.Image.Conserverlesproportions1->trigger();
    QVERIFY(Run.Image.Conserverlesproportions1->isChecked());
    QTRY_COMPARE(Run.Image.Image1->Picture().size(), QSize(400, 100));
    const QImage Screen = Run.Image.Image1->grab().toImage();
    QCOMPARE(Screen.pixel(200, 150), qRgb(255, 0, 0));
    QCOMPARE(Screen.pixel(200, 20), qRgb(0, 0, 0));
    QCOMPARE(Screen.pixel(200, 280), qRgb(0, 0, 0));
    Run.Image.Conserverlesproportions1->trigger();
    QTRY_COMPARE(Run.Image.Image1->Picture().size(), QSize(400, 300));
  }
};

PERLINDRE_VIEWER_TEST_MAIN(StepTest)
#include "StepTest.moc"
