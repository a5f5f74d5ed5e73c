#include "Fenimage.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <set>

#include "Application.h"
#include "Fenintervalle.h"
#include "FileOrder.h"
#include "ImageView.h"
#include "PictureQueue.h"
#include "platform/SysUtils.h"

TfImage* fImage = nullptr;

namespace {

// ---------------------------------------------------------------------------
// The folder walk

// A folder is known by its device and inode, so that one reached again
// through a link is not walked twice and no walk loops.
using TFolderId = std::pair<dev_t, ino_t>;

struct TDirCloser {
  void operator()(DIR* Dir) const { closedir(Dir); }
};

// The entry names of Folder in name order; none when it cannot be read. The
// folder is closed again before its sub-folders are opened, so a deep tree
// holds one descriptor at a time.
std::vector<std::string> EntryNames(const std::string& Folder) {
  std::vector<std::string> Names;
  std::unique_ptr<DIR, TDirCloser> Dir(opendir(Folder.c_str()));
  if (!Dir) return Names;
  while (const dirent* Entry = readdir(Dir.get())) Names.emplace_back(Entry->d_name);
  std::sort(Names.begin(), Names.end(), NameLess);
  return Names;
}

// Depth first: the files of a sub-folder stand where its entry was met.
// Hidden entries (and "." and "..") start with a dot. Only regular files are
// listed: a pipe or a device would block or never end when read.
void WalkFolder(const std::string& Path, bool Deep, std::set<TFolderId>& Visited, std::vector<std::string>& Files) {
  struct stat Info {};
  if (stat(Path.c_str(), &Info) != 0 || !Visited.insert({Info.st_dev, Info.st_ino}).second) return;
  for (const std::string& Name : EntryNames(Path)) {
    if (Name.starts_with('.')) continue;
    const std::string Full = Path + Name;
    if (stat(Full.c_str(), &Info) != 0) continue;
    if (S_ISDIR(Info.st_mode)) {
      if (Deep) WalkFolder(Full + '/', Deep, Visited, Files);
    } else if (S_ISREG(Info.st_mode)) {
      Files.push_back(Full);
    }
  }
}

// ---------------------------------------------------------------------------
// The settings key

// The per-user settings "Tormelis/Perlindre": the registry key
// HKEY_CURRENT_USER\Software\Tormelis\Perlindre on Windows, a file in the
// user's configuration folder elsewhere. Every value is an integer.
class TSettingsKey {
public:
  TSettingsKey() : FStore(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tormelis"), QStringLiteral("Perlindre")) {}

  // False on the first run, before anything was saved.
  bool Exists() const {
#ifdef Q_OS_WIN
    return !FStore.allKeys().isEmpty();
#else
    return QFileInfo::exists(FStore.fileName());
#endif
  }
  // Whether the key can be created or written.
  bool Writable() const { return FStore.isWritable(); }

  bool Has(const char* Name) const { return FStore.contains(QLatin1String(Name)); }
  // A missing value, or one that is not an integer, raises.
  int ReadInteger(const char* Name) const {
    QVariant Value = FStore.value(QLatin1String(Name));
    if (!Value.isValid()) throw Exception(Format("Échec de la lecture de la valeur '%s' des réglages", {Name}));
    bool Ok = false;
    int Result = Value.toInt(&Ok);
    if (!Ok) throw Exception(Format("Type de données incorrect pour la valeur '%s' des réglages", {Name}));
    return Result;
  }
  bool ReadBool(const char* Name) const { return ReadInteger(Name) != 0; }
  void WriteInteger(const char* Name, int Value) { FStore.setValue(QLatin1String(Name), Value); }

  // Writes the values out; raises when that failed.
  void Close() {
    FStore.sync();
    if (FStore.status() == QSettings::AccessError)
      throw Exception(Format("Échec de l'écriture des réglages dans '%s'", {FStore.fileName().toStdString()}));
  }

private:
  QSettings FStore;
};

// Qt reads "[*]" in a title as the modified-document mark; doubled it shows
// as itself.
QString LiteralTitle(const std::string& FileName) {
  return QFile::decodeName(FileName.c_str()).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace

// ---------------------------------------------------------------------------

TfImage::TCursorHider::TCursorHider(QWidget& Window) : FWindow(Window) { FWindow.setCursor(Qt::BlankCursor); }
TfImage::TCursorHider::~TCursorHider() { FWindow.unsetCursor(); }

namespace {
constexpr int DefaultInterval = 3000;
const char* const SettingNames[] = {"Automatique", "Intervalle", "PleinEcran", "Profondeur", "Proportions"};
}  // namespace

TfImage::TfImage(std::vector<std::string> Arguments, TPictureLoader Loader, QWidget* Parent)
    : QWidget(Parent),
      Image1(new TImageView(this)),
      PopupMenu1(new QMenu(this)),
      Timer1(new QTimer(this)),
      Pictures(new TPictureQueue(Loader ? std::move(Loader) : TPictureLoader(LoadPicture), this)),
      FArguments(std::move(Arguments)),
      FResizeSettled(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Image"));
  QPalette Colors = palette();
  Colors.setColor(QPalette::Window, Qt::black);
  setPalette(Colors);
  setAutoFillBackground(true);
  resize(571, 456);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen()->availableGeometry()));

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Image1);
  Image1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Image1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { PopupMenu1->popup(Image1->mapToGlobal(Pos)); });

  auto AddItem = [this](const char* Caption, void (TfImage::*Click)(), std::optional<bool> Checked = {}) {
    QAction* Item = PopupMenu1->addAction(QString::fromUtf8(Caption));
    if (Checked) {
      Item->setCheckable(true);
      Item->setChecked(*Checked);
    }
    connect(Item, &QAction::triggered, this, [this, Item, Click] {
      // Qt ticks a checkable item before reporting the click; here the
      // handler decides the mark.
      if (Item->isCheckable()) Item->setChecked(!Item->isChecked());
      (this->*Click)();
    });
    return Item;
  };
  Pleincran1 = AddItem("Plein écran", &TfImage::Pleincran1Click, false);
  Automatique1 = AddItem("Automatique", &TfImage::Automatique1Click, true);
  Conserverlesproportions1 = AddItem("Conserver les proportions", &TfImage::Conserverlesproportions1Click, false);
  PopupMenu1->addSeparator();
  Rduire1 = AddItem("Options...", &TfImage::Rduire1Click);
  PopupMenu1->addSeparator();
  Prcdente1 = AddItem("Précédente", &TfImage::Prcdente1Click);
  Suivante1 = AddItem("Suivante", &TfImage::Suivante1Click);
  PopupMenu1->addSeparator();
  Quitter1 = AddItem("Quitter", &TfImage::Quitter1Click);

  BrowseDlg1.Title = QStringLiteral("Dossier images...");

  Timer1->setInterval(DefaultInterval);
  connect(Timer1, &QTimer::timeout, this, &TfImage::Timer1Timer);
  SetTimerEnabled(true);

  connect(Pictures, &TPictureQueue::Shown, this, &TfImage::ShowFile);
  FResizeSettled->setSingleShot(true);
  FResizeSettled->setInterval(150);
  connect(FResizeSettled, &QTimer::timeout, this, &TfImage::UpdateAreas);
}

TfImage::~TfImage() = default;

// ---------------------------------------------------------------------------
// The sequence

void TfImage::ListFolder(const std::string& Path) {
  std::set<TFolderId> Visited;
  WalkFolder(Path, fIntervalle->CheckBox1->isChecked(), Visited, FFileList);
}

void TfImage::ShowImageAt(int Index) {
  UpdateAreas();
  Pictures->Show(FFileList, Index, FDirection);
}

void TfImage::ShowFile(const std::string& FileName, const QImage& Picture, QSize Original) {
  Image1->SetPicture(Picture, Original);
  setWindowTitle(LiteralTitle(FileName));
}

void TfImage::NextImage() {
  if (++FCurrentIndex >= static_cast<int>(FFileList.size())) FCurrentIndex = 0;
  FDirection = 1;
  ShowImageAt(FCurrentIndex);
}

void TfImage::PreviousImage() {
  if (--FCurrentIndex < 0) FCurrentIndex = static_cast<int>(FFileList.size()) - 1;
  FDirection = -1;
  ShowImageAt(FCurrentIndex);
}

void TfImage::UpdateAreas() {
  FResizeSettled->stop();
  const QSize View = Image1->DeviceSize().expandedTo(QSize(1, 1));
  const QSize Screen = (QSizeF(screen()->size()) * devicePixelRatioF()).toSize();
  const bool Full = Pleincran1->isChecked();
  if (!Full) FWindowedArea = View;
  std::vector<QSize> Areas{View};
  const QSize Other = Full ? FWindowedArea : Screen;
  if (Other.isValid() && Other != View) Areas.push_back(Other);
  Pictures->SetAreas(std::move(Areas), Conserverlesproportions1->isChecked());
}

// Full screen has no frame on every platform Qt runs on; changing the
// window flags instead would recreate the native window.
void TfImage::EnterFullScreen() {
  showFullScreen();
  Pleincran1->setChecked(true);
  FCursorHidden.emplace(*this);
}

void TfImage::LeaveFullScreen() {
  showNormal();
  Pleincran1->setChecked(false);
  FCursorHidden.reset();
}

void TfImage::SetTimerEnabled(bool Enabled) {
  if (!Enabled)
    Timer1->stop();
  else if (!Timer1->isActive())
    Timer1->start();
}

// An interval below 1 ms (a hand-edited store) would never tick, or tick
// on every pass of the event loop: the default stands in.
void TfImage::SetTimerInterval(int Milliseconds) { Timer1->setInterval(Milliseconds < 1 ? DefaultInterval : Milliseconds); }

void TfImage::RestartTimer() {
  if (Timer1->isActive()) Timer1->start();
}

// ---------------------------------------------------------------------------
// Settings

void TfImage::LoadSettings() {
  const TSettingsKey Key;
  if (!Key.Exists()) return;
  // Until each is read, closing must not write the default over it.
  FUnread.insert(std::begin(SettingNames), std::end(SettingNames));
  Automatique1->setChecked(Key.ReadBool("Automatique"));
  SetTimerEnabled(Automatique1->isChecked());
  Changed("Automatique");
  SetTimerInterval(Key.ReadInteger("Intervalle"));
  Changed("Intervalle");
  if (Key.ReadBool("PleinEcran")) EnterFullScreen();
  Changed("PleinEcran");
  fIntervalle->CheckBox1->setChecked(Key.ReadBool("Profondeur"));
  Changed("Profondeur");
  if (Key.Has("Proportions")) Conserverlesproportions1->setChecked(Key.ReadBool("Proportions"));
  Image1->SetKeepProportions(Conserverlesproportions1->isChecked());
  Changed("Proportions");
}

void TfImage::SaveSettings() {
  TSettingsKey Key;
  if (!Key.Writable()) return;
  const std::pair<const char*, int> Values[] = {
      {"Automatique", Automatique1->isChecked()},
      {"Intervalle", Timer1->interval()},
      {"PleinEcran", Pleincran1->isChecked()},
      {"Profondeur", fIntervalle->CheckBox1->isChecked()},
      {"Proportions", Conserverlesproportions1->isChecked()},
  };
  for (const auto& [Name, Value] : Values)
    if (!FUnread.contains(Name)) Key.WriteInteger(Name, Value);
  Key.Close();
}

// ---------------------------------------------------------------------------
// Handlers

void TfImage::FormActivate() {
  if (FStarted) return;
  FStarted = true;
  try {
    LoadSettings();
  } catch (const std::exception& E) {
    ShowException(E);
    return;
  }
  // A picture given instead of a folder (a file manager opening it): its
  // folder is shown, from that picture on.
  std::string StartName;
  if (!FArguments.empty()) {
    FFolderPath = FArguments.front();
    struct stat Info {};
    if (stat(FFolderPath.c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) {
      const std::size_t Slash = FFolderPath.rfind('/');
      StartName = FFolderPath.substr(Slash == std::string::npos ? 0 : Slash + 1);
      FFolderPath = Slash == std::string::npos ? "." : FFolderPath.substr(0, std::max<std::size_t>(Slash, 1));
    }
  } else if (BrowseDlg1.Execute(this))
    FFolderPath = QFile::encodeName(BrowseDlg1.FullPath()).toStdString();
  if (FFolderPath.empty()) {
    close();
    return;
  }
  FFolderPath += '/';
  ListFolder(FFolderPath);
  if (FFileList.empty()) {
    close();
    return;
  }
  const auto Start = std::find(FFileList.begin(), FFileList.end(), FFolderPath + StartName);
  FCurrentIndex = StartName.empty() || Start == FFileList.end() ? 0 : static_cast<int>(Start - FFileList.begin());
  ShowImageAt(FCurrentIndex);
}

void TfImage::FormClose() {
  try {
    SaveSettings();
  } catch (const std::exception& E) {
    ShowException(E);
  }
}

void TfImage::FormKeyDown(int Key) {
  switch (Key) {
    case Qt::Key_Escape:
      if (Pleincran1->isChecked())
        LeaveFullScreen();
      else
        close();
      break;
    case Qt::Key_Space: Pleincran1Click(); break;  // the same switch as the menu item
    case Qt::Key_Left:
    case Qt::Key_Down:
      PreviousImage();
      RestartTimer();
      break;
    case Qt::Key_Up:
    case Qt::Key_Right:
      NextImage();
      RestartTimer();
      break;
    default: break;
  }
}

void TfImage::FormMouseWheelDown() {
  NextImage();
  RestartTimer();
}
void TfImage::FormMouseWheelUp() {
  PreviousImage();
  RestartTimer();
}
void TfImage::Timer1Timer() { NextImage(); }

void TfImage::Pleincran1Click() {
  Changed("PleinEcran");
  if (Pleincran1->isChecked())
    LeaveFullScreen();
  else
    EnterFullScreen();
}

void TfImage::Automatique1Click() {
  Changed("Automatique");
  Automatique1->setChecked(!Automatique1->isChecked());
  SetTimerEnabled(Automatique1->isChecked());
}

void TfImage::Conserverlesproportions1Click() {
  Changed("Proportions");
  Conserverlesproportions1->setChecked(!Conserverlesproportions1->isChecked());
  Image1->SetKeepProportions(Conserverlesproportions1->isChecked());
  UpdateAreas();
}

void TfImage::Rduire1Click() {
  SetTimerEnabled(false);
  const bool Deep = fIntervalle->CheckBox1->isChecked();
  fIntervalle->TrackBar1->setValue(std::clamp(Timer1->interval() / 1000, 1, 10));
  if (fIntervalle->exec() == QDialog::Accepted) {
    Timer1->setInterval(fIntervalle->TrackBar1->value() * 1000);
    Changed("Intervalle");
  }
  if (fIntervalle->CheckBox1->isChecked() != Deep) Changed("Profondeur");
  SetTimerEnabled(Automatique1->isChecked());
}

void TfImage::Prcdente1Click() {
  PreviousImage();
  RestartTimer();
}
void TfImage::Suivante1Click() {
  NextImage();
  RestartTimer();
}
void TfImage::Quitter1Click() { close(); }

// ---------------------------------------------------------------------------
// Qt events onto the handlers

void TfImage::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

// Some window managers never activate a new window (focus-stealing
// prevention), and there may be none at all: once shown, the window starts
// as soon as the event loop runs, activated or not.
void TfImage::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (!FStarted) QMetaObject::invokeMethod(this, &TfImage::FormActivate, Qt::QueuedConnection);
}

void TfImage::closeEvent(QCloseEvent* Event) {
  FormClose();
  Event->accept();
}

void TfImage::keyPressEvent(QKeyEvent* Event) { FormKeyDown(Event->key()); }

// The full-screen switch lands on a size a copy was made for: shown at
// once. Other sizes wait until the user stops resizing.
void TfImage::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (!FStarted) return;
  const QSize View = Image1->DeviceSize();
  const bool Prepared = View == FWindowedArea || View == (QSizeF(screen()->size()) * devicePixelRatioF()).toSize();
  if (Prepared)
    UpdateAreas();
  else
    FResizeSettled->start();
}

void TfImage::wheelEvent(QWheelEvent* Event) {
  constexpr int Notch = 120;
  FWheelRemainder += Event->angleDelta().y();
  for (; FWheelRemainder >= Notch; FWheelRemainder -= Notch) FormMouseWheelUp();
  for (; FWheelRemainder <= -Notch; FWheelRemainder += Notch) FormMouseWheelDown();
}
