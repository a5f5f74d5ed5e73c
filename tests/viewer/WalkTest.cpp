// The folder walk: depth first in the file system's own order, sub-folders
// only when asked, hidden entries never, and no loop through links.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QtTest>

#include "ViewerTestSupport.h"

namespace {

// The walk as Qt lists folders unsorted, which is the file system's order.
QStringList ExpectedWalk(const QString& Path, bool Deep) {
  QStringList Files;
  for (const QFileInfo& Info : QDir(Path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    if (!Info.isDir())
      Files << Path + Info.fileName();
    else if (Deep)
      Files += ExpectedWalk(Path + Info.fileName() + '/', Deep);
  }
  return Files;
}

QStringList Listed(const TfImage& Image) {
  QStringList Files;
  for (const std::string& F : Image.FFileList) Files << QFile::decodeName(F.c_str());
  return Files;
}

}  // namespace

class WalkTest : public TViewerTestCase {
  Q_OBJECT

private slots:
  void DepthFirstInTheFileSystemOrder_data() {
    QTest::addColumn<bool>("Deep");
    QTest::newRow("sub-folders entered") << true;
    QTest::newRow("sub-folders skipped") << false;
  }
  void DepthFirstInTheFileSystemOrder() {
    QFETCH(bool, Deep);
    for (const char* Name : {"a.tpic", "notes.txt", "s/b.tpic", "s/t/d.tpic", "s/u/e.tpic", "c.tpic", "v/f.tpic", "g.tpic"})
      WritePicture(Root + Name, qRgb(1, 2, 3));
    TViewerRun Run;
    Run.Options.CheckBox1->setChecked(Deep);
    Run.Image.ListFolder(NativePath(Root));

    const QStringList Files = Listed(Run.Image);
    QCOMPARE(Files, ExpectedWalk(Root, Deep));
    QCOMPARE(Files.size(), Deep ? 8 : 4);
    // The files of s stand together where s was met.
    if (Deep) {
      auto First = std::find_if(Files.begin(), Files.end(), [&](const QString& F) { return F.startsWith(Root + "s/"); });
      QVERIFY(std::all_of(First, First + 3, [&](const QString& F) { return F.startsWith(Root + "s/"); }));
    }
  }

  void OnlyVisibleRegularFilesAreListed() {
    for (const char* Name : {"shown.tpic", ".hidden.tpic", ".folder/inside.tpic", "s/.hidden.tpic", "s/shown.tpic"})
      WritePicture(Root + Name, qRgb(1, 2, 3));
    // Reading a pipe would wait for ever; a dangling link leads nowhere.
    QCOMPARE(mkfifo(QFile::encodeName(Root + "pipe.tpic").constData(), 0600), 0);
    QCOMPARE(symlink("missing.tpic", QFile::encodeName(Root + "dangling.tpic").constData()), 0);
    TViewerRun Run;
    Run.Options.CheckBox1->setChecked(true);
    Run.Image.ListFolder(NativePath(Root));
    QStringList Files = Listed(Run.Image);
    Files.sort();
    QCOMPARE(Files, QStringList({Root + "s/shown.tpic", Root + "shown.tpic"}));
  }

  void LinksNeverMakeTheWalkLoop() {
    WritePicture(Root + "a.tpic", qRgb(1, 2, 3));
    WritePicture(Root + "s/b.tpic", qRgb(1, 2, 3));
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
    QCOMPARE(Names, QStringList({"a-link.tpic", "a.tpic", "b.tpic"}));
  }
};

PERLINDRE_VIEWER_TEST_MAIN(WalkTest)
#include "WalkTest.moc"
