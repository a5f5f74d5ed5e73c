// The main window: start-up, stepping with wrap-around, skipped files,
// keys, wheel, menu, full screen, and the stretched picture.
#include <QGuiApplication>
#include <QWheelEvent>
#include <QtTest>

#include "ImageView.h"
#include "ViewerTestSupport.h"

namespace {

const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255);

// One pixel is enough, as the pictures written by WritePicture differ in their one colour.
QRgb Shown(const TfImage& Image) { return Image.Image1->Picture().pixel(0, 0); }

// Delta is Qt's vertical angle, 120 for one notch and negative towards the user. sendEvent
// delivers before it returns, so several calls arrive in order.
void SendWheel(TfImage& Image, int Delta) {
  const QPointF Pos(10, 10);
  QWheelEvent Event(Pos, Image.mapToGlobal(Pos), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&Image, &Event);
}

}  // namespace

// The tests rely on two moments of a step: FCurrentIndex changes inside the call, while the title
// and the picture follow once the load is done. Checks of the title or the picture therefore come
// after Settle, and checks of the index need not.
class MainWindowTest : public TViewerTestCase {
  Q_OBJECT

  // Three pictures A, B and C in the order of the walk, shown from A.
  void StartOnThree(TViewerRun& Run) {
    WritePicture(Root + "a.tpic", Red);
    WritePicture(Root + "b.tpic", Green);
    WritePicture(Root + "c.tpic", Blue);
    QVERIFY(Run.Start());
    QCOMPARE(Run.Image.FFileList.size(), std::size_t(3));
    // The slide show would otherwise step on by itself after 3 seconds and move the index under a
    // slow test.
    Run.Image.Timer1->stop();
  }
  // The list holds paths in the file system's encoding; decodeName turns them back into what the
  // window title shows. An index outside the list raises through at().
  QString Title(const TViewerRun& Run, int Index) { return QFile::decodeName(Run.Image.FFileList.at(Index).c_str()); }

private slots:
  // Start is not called, so these are the values the window is built with: the timer already runs
  // while the list is still empty.
  void TheNewWindow() {
    TViewerRun Run;
    QCOMPARE(Run.Image.windowTitle(), QString("Image"));
    QCOMPARE(Run.Image.size(), QSize(571, 456));
    QCOMPARE(Run.Image.palette().color(QPalette::Window), QColor(Qt::black));
    QStringList Captions;
    // Separators are written as "-", so one comparison covers the order and the grouping of the
    // menu.
    for (const QAction* Item : Run.Image.PopupMenu1->actions()) Captions << (Item->isSeparator() ? "-" : Item->text());
    QCOMPARE(Captions, QStringList({"Plein écran", "Automatique", "Conserver les proportions", "-", "Options...", "-", "Précédente", "Suivante", "-", "Quitter"}));
    QVERIFY(!Run.Image.Pleincran1->isChecked());
    QVERIFY(Run.Image.Automatique1->isChecked());
    QVERIFY(!Run.Image.Conserverlesproportions1->isChecked());
    QVERIFY(Run.Image.Timer1->isActive());
    QCOMPARE(Run.Image.Timer1->interval(), 3000);
    QCOMPARE(Run.Image.BrowseDlg1.Title, QString("Dossier images..."));
    QVERIFY(Run.Image.FFileList.empty());
  }

  void TheArgumentGetsASeparatorEvenWhenItHasOne() {
    WritePicture(Root + "a.tpic", Red);
    TViewerRun Run({NativePath(Root)});
    QVERIFY(Run.Start());
    QCOMPARE(Run.PickerCalls, 0);
    // Root already ends in a slash, so the folder path ends in two, and the title below shows
    // both.
    QCOMPARE(QString::fromStdString(Run.Image.FFolderPath), Root + '/');
    QCOMPARE(Run.Image.windowTitle(), Root + "/a.tpic");
    QCOMPARE(Shown(Run.Image), Red);
  }

  // A picture as argument: its folder, from that picture on.
  void APictureArgumentStartsItsFolderOnIt() {
    TViewerRun Run({NativePath(Root + "b.tpic")});
    StartOnThree(Run);
    // The whole folder is listed although only b was named, so the start is at index 1 and not 0.
    QCOMPARE(Run.Image.FCurrentIndex, 1);
    QCOMPARE(Run.Image.windowTitle(), Title(Run, 1));
    // Title only repeats what the list holds at index 1; this shows that the entry really is b.
    QVERIFY(Run.Image.windowTitle().endsWith("/b.tpic"));
    QCOMPARE(Shown(Run.Image), Green);
    Run.Image.NextImage();
    QVERIFY(Run.Settle());
    QCOMPARE(Shown(Run.Image), Blue);
  }

  void ThePickerGivesTheFolderWithoutArgument() {
    WritePicture(Root + "a.tpic", Green);
    TViewerRun Run;
    // This path has no slash at its end, so the one added gives exactly Root in the title.
    Run.PickerAnswer = Dir->path();
    QVERIFY(Run.Start());
    QCOMPARE(Run.PickerCalls, 1);
    QCOMPARE(Run.Image.windowTitle(), Root + "a.tpic");
    QCOMPARE(Shown(Run.Image), Green);
  }

  void ClosesAtOnceAndStillSaves_data() {
    // True starts without an argument and lets the picker answer with the path; false passes the
    // path as the argument.
    QTest::addColumn<bool>("Picked");
    QTest::addColumn<QString>("Folder");
    QTest::newRow("picker cancelled") << true << QString();
    QTest::newRow("empty folder") << false << QString("empty");
    QTest::newRow("missing folder") << false << QString("missing");
    QTest::newRow("only hidden files") << false << QString("hidden");
    QTest::newRow("empty argument") << false << QString();
  }
  void ClosesAtOnceAndStillSaves() {
    QFETCH(bool, Picked);
    QFETCH(QString, Folder);
    QDir(Root).mkdir("empty");
    // The folder has a picture, but its name starts with a dot, so the walk finds nothing to show.
    WritePicture(Root + "hidden/.a.tpic", Red);
    const QString Path = Folder.isEmpty() ? QString() : Root + Folder;
    // For "empty argument" this is a list of one empty string, which is not the same as no
    // argument: the picker rows pass an empty list.
    TViewerRun Run(Picked ? std::vector<std::string>{} : std::vector<std::string>{NativePath(Path)});
    Run.PickerAnswer = Path;
    QVERIFY(Run.Start());
    QVERIFY(!Run.Image.isVisible());
    QCOMPARE(Run.Image.windowTitle(), QString("Image"));
    // The default interval is written although no picture was ever shown.
    QCOMPARE(Settings->Value("Intervalle"), QString("3000"));
  }

  void StepsWrapAroundBothWays() {
    TViewerRun Run({NativePath(Dir->path())});
    StartOnThree(Run);
    QCOMPARE(Run.Image.windowTitle(), Title(Run, 0));
    Run.Image.PreviousImage();
    // Back from 0 wraps to the last of three, before the picture is loaded.
    QCOMPARE(Run.Image.FCurrentIndex, 2);
    QVERIFY(Run.Settle());
    QCOMPARE(Run.Image.windowTitle(), Title(Run, 2));
    Run.Image.NextImage();
    QCOMPARE(Run.Image.FCurrentIndex, 0);
    QVERIFY(Run.Settle());
    QCOMPARE(Run.Image.windowTitle(), Title(Run, 0));
  }

  void OneFileShowsItselfAgain() {
    WritePicture(Root + "only.tpic", Blue);
    TViewerRun Run({NativePath(Dir->path())});
    QVERIFY(Run.Start());
    // In a list of one, both directions wrap to index 0, and the same file is shown again.
    for (auto Step : {&TfImage::NextImage, &TfImage::PreviousImage}) {
      (Run.Image.*Step)();
      QVERIFY(Run.Settle());
      QCOMPARE(Run.Image.FCurrentIndex, 0);
      QCOMPARE(Run.Image.windowTitle(), Root + "only.tpic");
      QCOMPARE(Shown(Run.Image), Blue);
    }
  }

  // The text file and the one without extension hold a valid 1 x 1 picture, so only their names
  // stand in the way. The damaged one announces 2 x 2 pixels and gives one. Empty content means
  // that the file is never written.
  void AFileThatCannotBeShownCostsOneStep_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QByteArray>("Content");
    QTest::newRow("text file") << "notes.txt" << QByteArray("tpic 1 1 ff0000ff");
    QTest::newRow("damaged picture") << "bad.tpic" << QByteArray("tpic 2 2 ff0000ff");
    QTest::newRow("no extension") << "README" << QByteArray("tpic 1 1 ff0000ff");
    QTest::newRow("vanished file") << "gone.tpic" << QByteArray();
  }
  void AFileThatCannotBeShownCostsOneStep() {
    QFETCH(QString, Name);
    QFETCH(QByteArray, Content);
    TViewerRun Run;
    // The list is filled by hand, because a walk of the folder could not find the vanished file.
    Run.Image.FFileList = {WritePicture(Root + "first.tpic", Red), NativePath(Root + Name),
                           WritePicture(Root + "third.tpic", Green)};
    if (!Content.isEmpty()) WriteFile(Root + Name, Content.toStdString());
    Run.Image.ShowImageAt(0);
    QVERIFY(Run.Settle());
    Run.Image.NextImage();
    QVERIFY(Run.Settle());
    // The index moves onto the bad file while title and picture stay with the first one. The next
    // step therefore starts from 1 and reaches the third file.
    QCOMPARE(Run.Image.FCurrentIndex, 1);
    QCOMPARE(Run.Image.windowTitle(), Root + "first.tpic");
    QCOMPARE(Shown(Run.Image), Red);
    Run.Image.NextImage();
    QVERIFY(Run.Settle());
    QCOMPARE(Run.Image.windowTitle(), Root + "third.tpic");
    QCOMPARE(Shown(Run.Image), Green);
  }

  // Key 0 stands for no key and an empty list for no wheel, so a row uses one or the other.
  void KeysAndWheelStep_data() {
    QTest::addColumn<int>("Key");
    QTest::addColumn<QList<int>>("Wheel");
    QTest::addColumn<int>("Index");  // from 1 of 0 .. 2
    QTest::newRow("left") << int(Qt::Key_Left) << QList<int>() << 0;
    QTest::newRow("down") << int(Qt::Key_Down) << QList<int>() << 0;
    QTest::newRow("right") << int(Qt::Key_Right) << QList<int>() << 2;
    QTest::newRow("up") << int(Qt::Key_Up) << QList<int>() << 2;
    QTest::newRow("other key") << int(Qt::Key_A) << QList<int>() << 1;
    QTest::newRow("wheel down") << 0 << QList<int>{-120} << 2;
    QTest::newRow("wheel up") << 0 << QList<int>{120} << 0;
    // Two steps forward from 1: to 2, then around to 0.
    QTest::newRow("two notches down") << 0 << QList<int>{-240} << 0;
    // 60 + 30 + 30 makes 120, one notch, so one step back from 1 to 0.
    QTest::newRow("half notches add up") << 0 << QList<int>{60, 30, 30} << 0;
    QTest::newRow("half a notch does nothing") << 0 << QList<int>{-60} << 1;
  }
  void KeysAndWheelStep() {
    QFETCH(int, Key);
    QFETCH(QList<int>, Wheel);
    QFETCH(int, Index);
    TViewerRun Run({NativePath(Dir->path())});
    StartOnThree(Run);
    // From the middle, one step back gives 0 and one forward gives 2, so the directions cannot be
    // confused. There is no Settle before the input: the steps may come while this picture is
    // still loading, and the last one must win.
    Run.Image.NextImage();
    if (Key) QTest::keyClick(&Run.Image, Qt::Key(Key));
    for (int Delta : Wheel) SendWheel(Run.Image, Delta);
    QVERIFY(Run.Settle());
    QCOMPARE(Run.Image.FCurrentIndex, Index);
    QCOMPARE(Run.Image.windowTitle(), Title(Run, Index));
  }

  void SpaceAndEscapeSwitchFullScreen() {
    TViewerRun Run({NativePath(Dir->path())});
    StartOnThree(Run);
    // Full screen has three signs: the checked menu item, the hidden cursor and the window state.
    // They must agree, or the throw ends the test; the answer is their common value.
    auto FullScreen = [&] {
      const bool Checked = Run.Image.Pleincran1->isChecked();
      const bool Hidden = Run.Image.cursor().shape() == Qt::BlankCursor;
      const bool State = Run.Image.windowState() & Qt::WindowFullScreen;
      return Checked == Hidden && Checked == State ? Checked : throw std::logic_error("modes differ");
    };
    QVERIFY(!FullScreen());
    QTest::keyClick(&Run.Image, Qt::Key_Space);
    QVERIFY(FullScreen());
    QTest::keyClick(&Run.Image, Qt::Key_Space);
    QVERIFY(!FullScreen());
    QTest::keyClick(&Run.Image, Qt::Key_Space);
    // Escape has two meanings: in full screen it only goes back to the window, and the next one
    // closes it.
    QTest::keyClick(&Run.Image, Qt::Key_Escape);
    QVERIFY(!FullScreen());
    QVERIFY(Run.Image.isVisible());
    QTest::keyClick(&Run.Image, Qt::Key_Escape);
    QVERIFY(!Run.Image.isVisible());
    // Full screen was left before the window closed, so 0 is saved.
    QCOMPARE(Settings->Value("PleinEcran"), QString("0"));
  }

  void MenuCommands() {
    TViewerRun Run({NativePath(Dir->path())});
    StartOnThree(Run);
    Run.Image.Suivante1->trigger();
    QCOMPARE(Run.Image.FCurrentIndex, 1);
    Run.Image.Prcdente1->trigger();
    // From 1 back to 0, then around to 2.
    Run.Image.Prcdente1->trigger();
    QCOMPARE(Run.Image.FCurrentIndex, 2);

    // StartOnThree stopped the timer without touching the menu item, which is still checked. This
    // first trigger therefore unchecks it, and the second has to start the timer again.
    Run.Image.Automatique1->trigger();
    QVERIFY(!Run.Image.Automatique1->isChecked());
    QVERIFY(!Run.Image.Timer1->isActive());
    Run.Image.Automatique1->trigger();
    QVERIFY(Run.Image.Automatique1->isChecked());
    QVERIFY(Run.Image.Timer1->isActive());

    Run.Image.Pleincran1->trigger();
    QVERIFY(Run.Image.Pleincran1->isChecked());
    QVERIFY(Run.Image.windowState() & Qt::WindowFullScreen);
    Run.Image.Pleincran1->trigger();
    QVERIFY(!Run.Image.Pleincran1->isChecked());
    QCOMPARE(Run.Image.cursor().shape(), Qt::ArrowCursor);

    Run.Image.Quitter1->trigger();
    QVERIFY(!Run.Image.isVisible());
    // Quitting saves the settings as they stand: the item was switched off and on again, hence 1.
    QCOMPARE(Settings->Value("Automatique"), QString("1"));
  }

  void TheTimerSteps() {
    TViewerRun Run({NativePath(Dir->path())});
    StartOnThree(Run);
    // Starts the timer again with 10 ms in place of 3 seconds. Index 2 is two steps from the
    // start, so the timer has to fire more than once.
    Run.Image.Timer1->start(10);
    QTRY_COMPARE(Run.Image.FCurrentIndex, 2);
  }

  void ActivatingAgainChangesNothing() {
    TViewerRun Run;
    Run.PickerAnswer = Dir->path();
    StartOnThree(Run);
    Run.Image.NextImage();
    // Called directly, as a second activation would: the folder must not be asked for or walked
    // again, nor the index go back to 0.
    Run.Image.FormActivate();
    // And a real activation, after the options dialog.
    QTimer::singleShot(0, &Run.Options, &QDialog::reject);
    // The dialog runs an event loop of its own until it is rejected, so the rejection had to be
    // queued before this call.
    Run.Image.Rduire1Click();
    QVERIFY(QTest::qWaitForWindowActive(&Run.Image));
    QCOMPARE(Run.PickerCalls, 1);
    QCOMPARE(Run.Image.FFileList.size(), std::size_t(3));
    QCOMPARE(Run.Image.FCurrentIndex, 1);
    QVERIFY(Run.Settle());
    QCOMPARE(Run.Image.windowTitle(), Title(Run, 1));
  }

  void ThePictureIsStretchedOverBlack() {
    // Left pixel red but fully transparent, right pixel opaque blue.
    WriteFile(Root + "wide.tpic", "tpic 2 1 ff000000 0000ffff");
    TViewerRun Run({NativePath(Dir->path())});
    QVERIFY(Run.Start());
    // One size is wider than high and the other higher than wide. The 2 x 1 picture has the
    // proportions of neither, so bars would show at the corners if they were kept.
    for (QSize Size : {QSize(571, 456), QSize(200, 300)}) {
      Run.Image.resize(Size);
      // The copy for the new size comes once the size settles.
      QTRY_COMPARE(Run.Image.Image1->Picture().size(), Size);
      // Grabs the widget as painted, with the black behind the picture; the stretched copy itself
      // still has its transparent pixels.
      QImage Screen = Run.Image.Image1->grab().toImage();
      QCOMPARE(Screen.size(), Size);
      // Corners: no bars, whatever the proportions.
      QCOMPARE(Screen.pixel(0, 0), qRgb(0, 0, 0));
      QCOMPARE(Screen.pixel(0, Size.height() - 1), qRgb(0, 0, 0));
      QCOMPARE(Screen.pixel(Size.width() - 1, 0), Blue);
      QCOMPARE(Screen.pixel(Size.width() - 1, Size.height() - 1), Blue);
      // Smooth: the middle blends the two.
      const QRgb Middle = Screen.pixel(Size.width() / 2, Size.height() / 2);
      // The left pixel adds no blue and the right one 255. A stretch that only repeated pixels
      // would give exactly one of these two values.
      QVERIFY(qBlue(Middle) > 0 && qBlue(Middle) < 255);
    }
  }
};

PERLINDRE_VIEWER_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
