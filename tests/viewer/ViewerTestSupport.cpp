/*
 * Gives the viewer tests a controlled setting: a picture format written as text, private settings,
 * a loader that can be held back, and hooks in place of the dialogs. RunViewerTest registers the
 * format and redirects the settings before the first test function runs; init then gives each
 * function fresh folders, which cleanup removes. A TViewerRun puts its hooks in when constructed
 * and hands the former ones back when destroyed. The gate and the name lists of TGatedLoader are
 * shared between the loading side and the test, so FLock guards them.
 */
#include "ViewerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <sstream>

#include "Application.h"
#include "ZuridurAr/FileFormatList.h"
#include "platform/Picture.h"

DEFINE_GRAPHIC_CLASS(TTestPicture)

void TTestPicture::LoadFromStream(TStream& Stream) {
  std::string Text(static_cast<std::size_t>(Stream.Remaining()), '\0');
  Stream.ReadBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  std::istringstream In(Text);
  std::string Magic;
  int W = 0, H = 0;
  // The sides are checked before SetSize, so a damaged header cannot size the bitmap.
  if (!(In >> Magic >> W >> H) || Magic != "tpic" || W < 1 || H < 1 || W > 64 || H > 64)
    throw EInvalidGraphic("not a test picture");
  SetPixelFormat(pf32bit);
  SetSize(W, H);
  bool Translucent = false;
  for (int Y = 0; Y < H; ++Y) {
    std::uint8_t* Row = ScanLine(Y);
    for (int X = 0; X < W; ++X, Row += 4) {
      std::uint32_t RGBA = 0;
      if (!(In >> std::hex >> RGBA)) throw EInvalidGraphic("test picture too short");
      // The text gives RRGGBBAA, the row takes blue, green, red, alpha: 11223380 is stored as 33
      // 22 11 80, and its alpha, not being 255, makes the whole picture afDefined.
      Row[0] = static_cast<std::uint8_t>(RGBA >> 8);
      Row[1] = static_cast<std::uint8_t>(RGBA >> 16);
      Row[2] = static_cast<std::uint8_t>(RGBA >> 24);
      Row[3] = static_cast<std::uint8_t>(RGBA);
      Translucent |= Row[3] != 255;
    }
  }
  SetAlphaFormat(Translucent ? afDefined : afIgnored);
}

std::string NativePath(const QString& Path) { return QFile::encodeName(Path).toStdString(); }

std::string WriteFile(const QString& Path, const std::string& Content) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly) || File.write(Content.data(), qint64(Content.size())) != qint64(Content.size()))
    qFatal("cannot write %s", qPrintable(Path));
  return NativePath(Path);
}

std::string WritePicture(const QString& Path, QRgb Color) {
  // The text takes 17 characters and the final zero: opaque red gives "tpic 1 1 ff0000ff".
  char Text[32];
  std::snprintf(Text, sizeof Text, "tpic 1 1 %02x%02x%02x%02x", qRed(Color), qGreen(Color), qBlue(Color), qAlpha(Color));
  return WriteFile(Path, Text);
}

TSettingsLocation::TSettingsLocation() {
  // QSettings applies a new path only to objects made later, so this must run before the viewer
  // opens its settings.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.path());
}

QString TSettingsLocation::Value(const char* Name) const {
  return QSettings(FileName(), QSettings::IniFormat).value(QLatin1String(Name)).toString();
}

void TViewerTestCase::init() {
  Settings.emplace();
  Dir.emplace();
  Root = Dir->path() + '/';
}

void TViewerTestCase::cleanup() {
  Dir.reset();
  Settings.reset();
  // No test may leave the cursor hidden.
  QVERIFY(!QGuiApplication::overrideCursor());
}

// The returned function holds a pointer to this object, which must therefore outlive the viewer
// that loads through it.
TPictureLoader TGatedLoader::Loader() {
  return [this](const TPrepareRequest& Request, std::stop_token Stop) {
    const QString Name = QFileInfo(QFile::decodeName(Request.FileName.c_str())).fileName();
    {
      // The lock covers only the wait, so LoadPicture runs without it. A stop request does not
      // notify FChanged, hence the short waits that look at Stop again.
      std::unique_lock Lock(FLock);
      while (!FOpen && !Stop.stop_requested()) FChanged.wait_for(Lock, std::chrono::milliseconds(1));
      if (Stop.stop_requested()) {
        FAbandoned << Name;
        throw EAbort();
      }
    }
    // If this throws, the name enters neither list.
    TPreparedPicture Prepared = LoadPicture(Request, Stop);
    std::lock_guard Lock(FLock);
    FCompleted << Name;
    return Prepared;
  };
}

void TGatedLoader::SetOpen(bool Open) {
  std::lock_guard Lock(FLock);
  FOpen = Open;
  FChanged.notify_all();
}

QStringList TGatedLoader::Completed() const {
  std::lock_guard Lock(FLock);
  return FCompleted;
}

QStringList TGatedLoader::Abandoned() const {
  std::lock_guard Lock(FLock);
  return FAbandoned;
}

void TGatedLoader::Forget() {
  std::lock_guard Lock(FLock);
  FCompleted.clear();
  FAbandoned.clear();
}

TViewerRun::TViewerRun(std::vector<std::string> Arguments, TPictureLoader Loader)
    : Image(std::move(Arguments), std::move(Loader)), Options(&Image) {
  fImage = &Image;
  fIntervalle = &Options;
  FPreviousPicker = TBrowseDlg::SetHook([this](const QString&) {
    ++PickerCalls;
    return PickerAnswer;
  });
  FPreviousErrorBox = SetErrorBoxHook([this](const QString& Message) { Errors << Message; });
}

// The body runs before Image and Options are destroyed, so the hooks, which capture this object,
// are gone by then. The globals go to null, not to earlier values, so two runs must not overlap.
TViewerRun::~TViewerRun() {
  TBrowseDlg::SetHook(std::move(FPreviousPicker));
  SetErrorBoxHook(std::move(FPreviousErrorBox));
  fImage = nullptr;
  fIntervalle = nullptr;
}

bool TViewerRun::Start() {
  Image.show();
  // A window that closes during start-up would not become active, so being hidden ends the wait
  // too.
  return QTest::qWaitFor([this] { return Image.isActiveWindow() || !Image.isVisible(); }) && Settle();
}

bool TViewerRun::Settle() { return QTest::qWaitFor([this] { return Image.Pictures->Idle(); }); }

int RunViewerTest(int argc, char** argv, QObject& Test) {
  TZuridurArLibrary Library;
  TApplication Application(argc, argv);
  TPicture::RegisterFileFormat("tpic", "Test pictures", TTestPicture::StaticClass());
  // Nothing may touch the user's own settings, even before a test sets its location.
  TSettingsLocation Settings;
  return QTest::qExec(&Test, argc, argv);
}
