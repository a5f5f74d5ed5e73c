// The folder walk: depth first in name order, sub-folders only when asked,
// hidden entries never, and no loop through links.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QtTest>

#include "ViewerTestSupport.h"

namespace {

// FFileList holds paths in the file system's encoding; decoded, they compare with paths built from
// Root.
QStringList Listed(const TfImage& Image) {
  QStringList Files;
  for (const std::string& F : Image.FFileList) Files << QFile::decodeName(F.c_str());
  return Files;
}

}  // namespace

// Each test lays out files under Root, calls ListFolder directly without showing a window, and
// compares FFileList with what it expects. CheckBox1 decides whether sub-folders are entered.
class WalkTest : public TViewerTestCase {
  Q_OBJECT

private slots:
  void DepthFirstInNameOrder_data() {
    QTest::addColumn<bool>("Deep");
    QTest::addColumn<QStringList>("Expected");
    // A folder's contents stand where its own name sorts among its neighbours: s/ follows
    // notes.txt and precedes v/ and z.tpic. The text file is expected as well, so the walk does
    // not select by extension.
    QTest::newRow("sub-folders entered")
        << true
        << QStringList({"a.tpic", "c.tpic", "g.tpic", "notes.txt", "s/b.tpic", "s/t/d.tpic", "s/u/e.tpic", "v/f.tpic", "z.tpic"});
    QTest::newRow("sub-folders skipped") << false << QStringList({"a.tpic", "c.tpic", "g.tpic", "notes.txt", "z.tpic"});
  }
  void DepthFirstInNameOrder() {
    QFETCH(bool, Deep);
    QFETCH(QStringList, Expected);
    for (const char* Name :
         {"z.tpic", "a.tpic", "notes.txt", "s/u/e.tpic", "s/b.tpic", "s/t/d.tpic", "c.tpic", "v/f.tpic", "g.tpic"})
      WritePicture(Root + Name, qRgb(1, 2, 3));
    TViewerRun Run;
    Run.Options.CheckBox1->setChecked(Deep);
    Run.Image.ListFolder(NativePath(Root));
    // The rows hold relative names because Qt Test calls the data function before init has set
    // Root.
    for (QString& F : Expected) F.prepend(Root);
    QCOMPARE(Listed(Run.Image), Expected);
  }

  void NamesIgnoreCaseAndCompareNumbersByValue() {
    // Runs of digits count as numbers, so img2a precedes img10 and photo 20 precedes photo 100. Of
    // two equal values, x007 comes before x7, and x08 follows both.
    const QStringList Expected = {"A.tpic",     "b.tpic",        "img1.tpic",      "IMG2.tpic", "img2a.tpic",
                                  "img10.tpic", "photo 20.tpic", "photo 100.tpic", "x007.tpic", "x7.tpic",
                                  "x08.tpic",   "zèbre 2.tpic",  "Zèbre.tpic"};
    QStringList Shuffled = Expected;
    std::reverse(Shuffled.begin(), Shuffled.end());
    // With the swap the files are created neither in order nor in exact reverse, so a listing that
    // kept or merely reversed the creation order would fail.
    std::swap(Shuffled[2], Shuffled[7]);
    for (const QString& Name : Shuffled) WritePicture(Root + Name, qRgb(1, 2, 3));
    TViewerRun Run;
    Run.Image.ListFolder(NativePath(Root));
    QStringList Names;
    for (const QString& F : Listed(Run.Image)) Names << QFileInfo(F).fileName();
    QCOMPARE(Names, Expected);
  }

  void OnlyVisibleRegularFilesAreListed() {
    // inside.tpic has a visible name and must be left out because of its folder alone;
    // s/.hidden.tpic checks the rule again below an entered folder.
    for (const char* Name : {"shown.tpic", ".hidden.tpic", ".folder/inside.tpic", "s/.hidden.tpic", "s/shown.tpic"})
      WritePicture(Root + Name, qRgb(1, 2, 3));
    // Reading a pipe would wait for ever; a dangling link leads nowhere.
    QCOMPARE(mkfifo(QFile::encodeName(Root + "pipe.tpic").constData(), 0600), 0);
    QCOMPARE(symlink("missing.tpic", QFile::encodeName(Root + "dangling.tpic").constData()), 0);
    TViewerRun Run;
    Run.Options.CheckBox1->setChecked(true);
    Run.Image.ListFolder(NativePath(Root));
    QStringList Files = Listed(Run.Image);
    // Order is not the matter here; sorted as plain text, "s/" comes before "sh".
    Files.sort();
    QCOMPARE(Files, QStringList({Root + "s/shown.tpic", Root + "shown.tpic"}));
  }

  void LinksNeverMakeTheWalkLoop() {
    WritePicture(Root + "a.tpic", qRgb(1, 2, 3));
    WritePicture(Root + "s/b.tpic", qRgb(1, 2, 3));
    // s/up leads back to Root and closes a cycle, while alias is a second way into s: entering
    // both would list b.tpic twice.
    QCOMPARE(symlink("..", QFile::encodeName(Root + "s/up").constData()), 0);
    QCOMPARE(symlink("s", QFile::encodeName(Root + "alias").constData()), 0);
    QCOMPARE(symlink(QFile::encodeName(Root + "a.tpic").constData(), QFile::encodeName(Root + "s/a-link.tpic").constData()), 0);
    TViewerRun Run;
    Run.Options.CheckBox1->setChecked(true);
    Run.Image.ListFolder(NativePath(Root));
    // Each folder once, under whichever name the walk met first; a link to
    // a file is a file.
    QStringList Names;
    for (const QString& F : Listed(Run.Image)) Names << QFileInfo(F).fileName();
    Names.sort();
    // Only folders are taken once: a-link.tpic and a.tpic are the same file, and both are
    // expected.
    QCOMPARE(Names, QStringList({"a-link.tpic", "a.tpic", "b.tpic"}));
  }
};

PERLINDRE_VIEWER_TEST_MAIN(WalkTest)
#include "WalkTest.moc"
