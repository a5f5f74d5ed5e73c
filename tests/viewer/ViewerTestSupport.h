// What the viewer tests share: a picture format that loads whatever readers
// exist yet, a fresh settings location, and one start of the program with
// hooks answering in place of the user.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRgb>
#include <QSlider>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Fenimage.h"
#include "Fenintervalle.h"
#include "PictureLoader.h"
#include "PictureQueue.h"
#include "platform/Graphics.h"

// Files ending in ".tpic" that read "tpic W H" and W x H colours as hex
// RRGGBBAA, top row first. Anything else is refused like a damaged file.
class TTestPicture : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TTestPicture, TBitmap)
public:
  void LoadFromStream(TStream& Stream) override;
};

// Path in the file system's encoding, as the viewer takes it.
std::string NativePath(const QString& Path);
// Writes Content to Path, making the folders on the way; gives Path in the
// file system's encoding.
std::string WriteFile(const QString& Path, const std::string& Content);
// A one-pixel test picture of Color.
std::string WritePicture(const QString& Path, QRgb Color);

// The settings location for one test function: a folder of its own instead
// of the user's.
class TSettingsLocation {
public:
  TSettingsLocation();
  // The file the viewer keeps its settings in.
  QString FileName() const { return FDir.path() + QStringLiteral("/Tormelis/Perlindre.conf"); }
  void Write(const std::string& Ini) const { WriteFile(FileName(), Ini); }
  // Value Name as saved, as text; empty when absent.
  QString Value(const char* Name) const;

private:
  QTemporaryDir FDir;
};

// A test class whose functions each get a fresh settings location and an
// empty folder Dir, Root being its path with a separator.
class TViewerTestCase : public QObject {
  Q_OBJECT
protected:
  std::optional<TSettingsLocation> Settings;
  std::optional<QTemporaryDir> Dir;
  QString Root;

protected slots:
  void init();
  void cleanup();
};

// The library's loader behind a gate: while the gate is closed every load
// waits (or ends when abandoned). Notes the files loaded to the end and
// those abandoned, in order.
class TGatedLoader {
public:
  TPictureLoader Loader();
  void SetOpen(bool Open);
  QStringList Completed() const;
  QStringList Abandoned() const;
  void Forget();

private:
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = true;
  QStringList FCompleted, FAbandoned;
};

// One start of the program: both windows, the picker answering PickerAnswer
// and the error box noting its messages in Errors.
class TViewerRun {
public:
  explicit TViewerRun(std::vector<std::string> Arguments = {}, TPictureLoader Loader = {});
  ~TViewerRun();

  // Shows the main window and waits until its first activation has run the
  // start-up sequence and the pictures around the first are prepared.
  bool Start();
  // Waits until the worker has nothing left to do.
  bool Settle();

  TfImage Image;
  TfIntervalle Options;
  QString PickerAnswer;
  int PickerCalls = 0;
  QStringList Errors;

private:
  TBrowseDlg::THook FPreviousPicker;
  std::function<void(const QString&)> FPreviousErrorBox;
};

// The main of a test file: the library and the application for the whole
// run, the test picture format registered, then the test class.
int RunViewerTest(int argc, char** argv, QObject& Test);
#define PERLINDRE_VIEWER_TEST_MAIN(TestClass) \
  int main(int argc, char** argv) {           \
    TestClass Test;                           \
    return RunViewerTest(argc, argv, Test);   \
  }
