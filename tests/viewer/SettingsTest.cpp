// Settings kept between runs, and the options dialog.
#include <QGuiApplication>
#include <QtTest>
#include <functional>

#include "ViewerTestSupport.h"

namespace {

// Runs the options command; Answer acts in the dialog once it shows. The
// dialog is closed afterwards whatever Answer did, so a failure cannot hang.
void RunOptions(TViewerRun& Run, const std::function<void()>& Answer) {
  // Queued before the command is called, because the timer has to fire while the dialog runs its
  // own event loop inside that call. The lambda holds references to Run and Answer, so it must
  // have run before this function returns.
  QTimer::singleShot(0, &Run.Options, [&] {
    Answer();
    if (Run.Options.isVisible()) Run.Options.reject();
  });
  Run.Image.Rduire1Click();
}

}  // namespace

// Each test fills the store first if it needs stored values, then starts a viewer run, acts on its
// widgets and closes the main window. What was saved is read back only after that close.
class SettingsTest : public TViewerTestCase {
  Q_OBJECT

  QStringList Saved() const {
    // The order of the names fixes the order of every expected list in this class. A value missing
    // from the store compares equal to an empty string, so "" in an expected list stands for "not
    // stored".
    QStringList Values;
    for (const char* Name : {"Automatique", "Intervalle", "PleinEcran", "Profondeur", "Proportions"})
      Values << Settings->Value(Name);
    return Values;
  }

private slots:
  // Qt Test calls this before each test function and each data row. The base version has to be
  // called explicitly and first, since the pictures go below Root. With one picture at the top and
  // one in a subfolder, a file list of 1 means the subfolder was not walked and 2 means it was.
  void init() {
    TViewerTestCase::init();
    WritePicture(Root + "a.tpic", qRgb(9, 9, 9));
    WritePicture(Root + "sub/b.tpic", qRgb(9, 9, 9));
  }

  void FirstRunTakesTheDefaultsAndSavesThem() {
    TViewerRun Run({NativePath(Dir->path())});
    QVERIFY(Run.Start());
    QVERIFY(Run.Errors.isEmpty());
    QVERIFY(Run.Image.Automatique1->isChecked());
    QVERIFY(Run.Image.Timer1->isActive());
    QCOMPARE(Run.Image.Timer1->interval(), 3000);
    QVERIFY(!Run.Image.Pleincran1->isChecked());
    QVERIFY(!Run.Options.CheckBox1->isChecked());
    QCOMPARE(Run.Image.FFileList.size(), std::size_t(1));
    Run.Image.close();
    QCOMPARE(Saved(), QStringList({"1", "3000", "0", "0", "0"}));
  }

  // The inner block destroys the first run before the second one starts, so only the store can
  // carry the settings across.
  void SettingsSurviveTheNextStart() {
    {
      TViewerRun Run({NativePath(Dir->path())});
      QVERIFY(Run.Start());
      Run.Image.Automatique1->trigger();
      RunOptions(Run, [&] {
        Run.Options.TrackBar1->setValue(7);
        Run.Options.CheckBox1->setChecked(true);
        Run.Options.BitBtn1->click();
      });
      Run.Image.Conserverlesproportions1->trigger();
      Run.Image.EnterFullScreen();
      Run.Image.close();
    }
    // Automatic mode starts on, so one trigger stores 0. Slider position 7 is stored in
    // milliseconds as 7000. The window is closed while still in full screen, which is why
    // PleinEcran is 1.
    QCOMPARE(Saved(), QStringList({"0", "7000", "1", "1", "1"}));

    TViewerRun Run({NativePath(Dir->path())});
    QVERIFY(Run.Start());
    QVERIFY(!Run.Image.Automatique1->isChecked());
    QVERIFY(!Run.Image.Timer1->isActive());
    QCOMPARE(Run.Image.Timer1->interval(), 7000);
    QVERIFY(Run.Image.Pleincran1->isChecked());
    QVERIFY(Run.Image.windowState() & Qt::WindowFullScreen);
    QCOMPARE(Run.Image.cursor().shape(), Qt::BlankCursor);
    QVERIFY(Run.Options.CheckBox1->isChecked());
    QVERIFY(Run.Image.Conserverlesproportions1->isChecked());
    QCOMPARE(Run.Image.FFileList.size(), std::size_t(2));
    Run.Image.LeaveFullScreen();
  }

  void ABadValueStopsTheStartUp_data() {
    QTest::addColumn<QByteArray>("Ini");
    QTest::addColumn<QString>("Name");
    // After closing: the values read are written back, the others keep
    // what the store held.
    QTest::addColumn<QStringList>("Kept");
    // Automatique is read before Intervalle, so in the first two rows its 0 has been read when the
    // start stops. With an empty store, Automatique itself is the first value to fail, and nothing
    // is written on closing.
    QTest::newRow("missing value") << QByteArray("[General]\nAutomatique=0\nPleinEcran=1\nProfondeur=1\nProportions=1\n")
                                   << "Intervalle" << QStringList({"0", "", "1", "1", "1"});
    QTest::newRow("not a number")
        << QByteArray("[General]\nAutomatique=0\nIntervalle=vite\nPleinEcran=1\nProfondeur=1\n") << "Intervalle"
        << QStringList({"0", "vite", "1", "1", ""});
    QTest::newRow("empty key") << QByteArray() << "Automatique" << QStringList({"", "", "", "", ""});
  }
  void ABadValueStopsTheStartUp() {
    QFETCH(QByteArray, Ini);
    QFETCH(QString, Name);
    Settings->Write(Ini.toStdString());
    TViewerRun Run;
    // The picker would offer a folder that does hold a picture. No picker call and an empty file
    // list therefore show that the start stopped early, not that there was nothing to find.
    Run.PickerAnswer = Dir->path();
    QVERIFY(Run.Start());
    QCOMPARE(Run.Errors.size(), 1);
    QVERIFY2(Run.Errors[0].contains(Name), qPrintable(Run.Errors[0]));
    QCOMPARE(Run.PickerCalls, 0);
    QVERIFY(Run.Image.FFileList.empty());
    QVERIFY(Run.Image.isVisible());
    // Values read before the bad one stay.
    QCOMPARE(Run.Image.Automatique1->isChecked(), Name == "Automatique");
    Run.Image.close();
    QFETCH(QStringList, Kept);
    QCOMPARE(Saved(), Kept);
  }

  void WhatTheUserChangesAfterABadValueIsSaved() {
    Settings->Write("[General]\nAutomatique=1\nIntervalle=vite\nPleinEcran=0\nProfondeur=1\n");
    TViewerRun Run;
    QVERIFY(Run.Start());
    QCOMPARE(Run.Errors.size(), 1);
    RunOptions(Run, [&] {
      Run.Options.TrackBar1->setValue(5);
      Run.Options.BitBtn1->click();
    });
    Run.Image.Pleincran1->trigger();
    // The second trigger returns to windowed mode, so PleinEcran ends at 0. Profondeur keeps its
    // stored 1 although the start stopped before it and the dialog was accepted.
    Run.Image.Pleincran1->trigger();
    Run.Image.close();
    QCOMPARE(Saved(), QStringList({"1", "5000", "0", "1", ""}));
  }

  // Unlike text that is not a number, these values do not stop the start: the interval becomes
  // 3000 and the timer runs.
  void AnIntervalBelowOneMillisecondTakesTheDefault_data() {
    QTest::addColumn<QString>("Stored");
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-2000";
  }
  void AnIntervalBelowOneMillisecondTakesTheDefault() {
    QFETCH(QString, Stored);
    Settings->Write("[General]\nAutomatique=1\nIntervalle=" + Stored.toStdString() + "\nPleinEcran=0\nProfondeur=0\n");
    TViewerRun Run({NativePath(Dir->path())});
    QVERIFY(Run.Start());
    QVERIFY(Run.Image.Automatique1->isChecked());
    QVERIFY(Run.Image.Timer1->isActive());
    QCOMPARE(Run.Image.Timer1->interval(), 3000);
  }

  void AnUnwritableKeyIsSkippedSilently() {
    // A file where the settings folder should be: nothing can be created.
    WriteFile(Settings->FileName().section('/', 0, -3) + "/Tormelis", "");
    TViewerRun Run({NativePath(Dir->path())});
    QVERIFY(Run.Start());
    Run.Image.close();
    QVERIFY(Run.Errors.isEmpty());
    QVERIFY(!QFile::exists(Settings->FileName()));
  }

  void TheDialog() {
    TViewerRun Run;
    TfIntervalle& D = Run.Options;
    QCOMPARE(D.windowTitle(), QString("Options"));
    QCOMPARE(D.size(), QSize(379, 147));
    QCOMPARE(D.Label1->text(), QString("Indiquez l'intervalle minimum (secondes) entre deux images :"));
    QCOMPARE(D.Label1->pos(), QPoint(40, 16));
    QCOMPARE(D.TrackBar1->geometry(), QRect(40, 40, 281, 25));
    QCOMPARE(D.TrackBar1->minimum(), 1);
    QCOMPARE(D.TrackBar1->maximum(), 10);
    QCOMPARE(D.TrackBar1->tickPosition(), QSlider::TicksBelow);
    QCOMPARE(D.StaticText1->geometry(), QRect(328, 40, 25, 17));
    QCOMPARE(D.StaticText1->text(), QString("01"));
    QCOMPARE(D.CheckBox1->geometry(), QRect(24, 80, 337, 17));
    QCOMPARE(D.CheckBox1->text(), QString("Parcours les sous-repertoires (nécessite de relancer le programme)"));
    QVERIFY(!D.CheckBox1->isChecked());
    QCOMPARE(D.BitBtn1->geometry(), QRect(88, 112, 75, 25));
    QCOMPARE(D.BitBtn2->geometry(), QRect(216, 112, 75, 25));
    QCOMPARE(D.TrackBar1->nextInFocusChain(), static_cast<QWidget*>(D.BitBtn1));
    QCOMPARE(D.BitBtn1->nextInFocusChain(), static_cast<QWidget*>(D.BitBtn2));
    // The leading zero belongs to the initial caption only. Once the slider moves, the caption is
    // the plain number, such as "10" here or "7" in the next test.
    D.TrackBar1->setValue(10);
    QCOMPARE(D.StaticText1->text(), QString("10"));
  }

  void OptionsPauseTheTimerAndApplyOnOK_data() {
    QTest::addColumn<bool>("Automatic");
    QTest::addColumn<bool>("OK");
    QTest::addColumn<int>("Interval");
    QTest::newRow("OK") << true << true << 7000;
    QTest::newRow("Cancel") << true << false << 3000;
    QTest::newRow("OK, automatic off") << false << true << 7000;
    QTest::newRow("Cancel, automatic off") << false << false << 3000;
  }
  void OptionsPauseTheTimerAndApplyOnOK() {
    QFETCH(bool, Automatic);
    QFETCH(bool, OK);
    QFETCH(int, Interval);
    TViewerRun Run({NativePath(Dir->path())});
    QVERIFY(Run.Start());
    // Automatic mode is on by default, so a single trigger turns it off.
    if (!Automatic) Run.Image.Automatique1->trigger();
    // This starts as true, and Shown as 0, so that both checks fail if the answer never runs in
    // the dialog.
    bool TickedWhileOpen = true;
    int Shown = 0;
    RunOptions(Run, [&] {
      TickedWhileOpen = Run.Image.Timer1->isActive();
      Shown = Run.Options.TrackBar1->value();
      Run.Options.TrackBar1->setValue(7);
      (OK ? Run.Options.BitBtn1 : Run.Options.BitBtn2)->click();
    });
    QVERIFY(!TickedWhileOpen);
    // The default of 3000 ms is shown as 3 seconds.
    QCOMPARE(Shown, 3);
    // Cancel does not put the caption back: it reads 7 in every row, while the interval stays 3000
    // unless OK was clicked.
    QCOMPARE(Run.Options.StaticText1->text(), QString("7"));
    QCOMPARE(Run.Image.Timer1->interval(), Interval);
    QCOMPARE(Run.Image.Timer1->isActive(), Automatic);
  }

  // 500 ms is at least one millisecond and is kept at the start, but the slider cannot go below 1.
  // Accepting the dialog without touching it therefore raises the interval to 1000 ms.
  void HalfASecondShowsAsOne() {
    Settings->Write("[General]\nAutomatique=1\nIntervalle=500\nPleinEcran=0\nProfondeur=0\n");
    TViewerRun Run({NativePath(Dir->path())});
    QVERIFY(Run.Start());
    QCOMPARE(Run.Image.Timer1->interval(), 500);
    QString Caption;
    RunOptions(Run, [&] {
      Caption = Run.Options.StaticText1->text();
      Run.Options.BitBtn1->click();
    });
    // The position did not move from 1, so the first caption stays.
    QCOMPARE(Caption, QString("01"));
    QCOMPARE(Run.Options.TrackBar1->value(), 1);
    QCOMPARE(Run.Image.Timer1->interval(), 1000);
  }

  // Cancel discards the slider's position but not the box, whose state is written when the main
  // window closes.
  void TheSubFolderBoxIsSavedEvenOnCancel() {
    TViewerRun Run({NativePath(Dir->path())});
    QVERIFY(Run.Start());
    RunOptions(Run, [&] {
      Run.Options.CheckBox1->setChecked(true);
      Run.Options.BitBtn2->click();
    });
    // The walk changes at the next start only.
    QCOMPARE(Run.Image.FFileList.size(), std::size_t(1));
    Run.Image.close();
    QCOMPARE(Settings->Value("Profondeur"), QString("1"));
  }
};

PERLINDRE_VIEWER_TEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
