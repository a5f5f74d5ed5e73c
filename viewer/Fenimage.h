// The main window: the list of files of the chosen folder shown one after
// another, the timer that advances them, full-screen mode, the keyboard,
// wheel and pop-up-menu commands, and the settings kept between runs.
#pragma once

#include <QWidget>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BrowseDlg.h"
#include "PictureLoader.h"

class QAction;
class QMenu;
class QTimer;
class TImageView;
class TPictureQueue;

class TfImage : public QWidget {
  Q_OBJECT
public:
  // Arguments: the command line without the program's name; the first one
  // names the folder to show. Paths are in the file system's encoding.
  // Loader prepares the pictures on a worker thread (LoadPicture when none).
  explicit TfImage(std::vector<std::string> Arguments, TPictureLoader Loader = {}, QWidget* Parent = nullptr);
  ~TfImage() override;

  TImageView* Image1;
  QMenu* PopupMenu1;
  QAction* Pleincran1;
  QAction* Automatique1;
  QAction* Conserverlesproportions1;
  QAction* Rduire1;
  QAction* Prcdente1;
  QAction* Suivante1;
  QAction* Quitter1;
  QTimer* Timer1;
  TBrowseDlg BrowseDlg1;
  // The pictures around the current one, prepared by a worker thread.
  TPictureQueue* Pictures;

  // The full path of every file of the walk, in its order; filled once.
  std::vector<std::string> FFileList;
  // The chosen folder with a separator appended; empty until the start-up.
  std::string FFolderPath;
  // The index in FFileList of the file shown last.
  int FCurrentIndex = 0;

  // Appends the files under Path (which ends with a separator) to FFileList,
  // entering sub-folders where they are met when CheckBox1 of the options
  // dialog is ticked. Each folder is in name order (FileOrder.h).
  void ListFolder(const std::string& Path);
  // Asks for the file at Index; it appears, with its path as the caption,
  // when its worker is done (at once when prefetched). A file that cannot
  // be shown leaves picture and caption as they were.
  void ShowImageAt(int Index);
  // A prepared picture reaches the screen.
  void ShowFile(const std::string& FileName, const QImage& Picture, QSize Original);
  void NextImage();
  void PreviousImage();
  void EnterFullScreen();
  void LeaveFullScreen();

  // The settings of the current user onto the controls; without any saved
  // yet, the controls keep their defaults. A value that is missing or not
  // an integer raises, keeping those read before it. An interval below one
  // millisecond gives the default. "Proportions" may be missing (stores of
  // older versions): proportions are then not kept.
  void LoadSettings();
  // The controls into the settings; a store that cannot be created is
  // skipped, a failed write raises. A value that could not be read at the
  // start, and that the user did not change since, keeps what the store
  // holds.
  void SaveSettings();

  // Handlers. FormKeyDown takes a Qt key code.
  void FormActivate();
  void FormClose();
  void FormKeyDown(int Key);
  void FormMouseWheelDown();
  void FormMouseWheelUp();
  void Timer1Timer();
  void Pleincran1Click();
  void Automatique1Click();
  void Conserverlesproportions1Click();
  void Rduire1Click();
  void Prcdente1Click();
  void Suivante1Click();
  void Quitter1Click();

protected:
  void changeEvent(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

private:
  // The timer runs exactly when automatic mode is on.
  void SetTimerEnabled(bool Enabled);
  void SetTimerInterval(int Milliseconds);
  // A step commanded by the user starts the interval again.
  void RestartTimer();
  // The areas the pictures are prepared for: the one shown in, then the one
  // the window switches to with the full-screen command.
  void UpdateAreas();
  // The value Name now holds what the user chose.
  void Changed(const char* Name) { FUnread.erase(Name); }

  std::vector<std::string> FArguments;
  bool FStarted = false;
  // Wheel movement not yet worth a whole notch (trackpads send small steps).
  int FWheelRemainder = 0;
  // The direction of the last step, for the order of prefetching.
  int FDirection = 1;
  // The view's size in the window before full screen.
  QSize FWindowedArea;
  // Resizes by the user come in bursts; pictures are made again once the
  // size settles.
  QTimer* FResizeSettled;
  // Settings values that could not be read at the start.
  std::set<std::string> FUnread;

  // Hides the mouse cursor over Window while it lives: one per stay in full
  // screen. Menus, dialogs and message boxes are windows of their own and
  // keep their cursor.
  class TCursorHider {
  public:
    explicit TCursorHider(QWidget& Window);
    ~TCursorHider();
    TCursorHider(const TCursorHider&) = delete;
    TCursorHider& operator=(const TCursorHider&) = delete;

  private:
    QWidget& FWindow;
  };
  std::optional<TCursorHider> FCursorHidden;
};

// The main window, created first by the program.
extern TfImage* fImage;
