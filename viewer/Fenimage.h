// The main window: the list of files of the chosen folder shown one after
// another, the timer that advances them, full-screen mode, the keyboard,
// wheel and pop-up-menu commands, and the settings kept between runs.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "BrowseDlg.h"

class QAction;
class QMenu;
class QTimer;
class TImageView;

class TfImage : public QWidget {
  Q_OBJECT
public:
  // Arguments: the command line without the program's name; the first one
  // names the folder to show. Paths are in the file system's encoding.
  explicit TfImage(std::vector<std::string> Arguments, QWidget* Parent = nullptr);
  ~TfImage() override;

  TImageView* Image1;
  QMenu* PopupMenu1;
  QAction* Pleincran1;
  QAction* Automatique1;
  QAction* Rduire1;
  QAction* Prcdente1;
  QAction* Suivante1;
  QAction* Quitter1;
  QTimer* Timer1;
  TBrowseDlg BrowseDlg1;

  // The full path of every file of the walk, in its order; filled once.
  std::vector<std::string> FFileList;
  // The chosen folder with a separator appended; empty until the start-up.
  std::string FFolderPath;
  // The index in FFileList of the file shown last.
  int FCurrentIndex = 0;

  // Appends the files under Path (which ends with a separator) to FFileList,
  // entering sub-folders where they are met when CheckBox1 of the options
  // dialog is ticked.
  void ListFolder(const std::string& Path);
  void ShowImageAt(int Index);
  // Loads FileName into Image1 and makes it the caption; a file that cannot
  // be shown leaves picture and caption as they were. Never raises.
  void ShowFile(const std::string& FileName);
  void NextImage();
  void PreviousImage();
  void EnterFullScreen();
  void LeaveFullScreen();

  // The settings of the current user onto the controls; without any saved
  // yet, the controls keep their defaults. A value that is missing or not
  // an integer raises, keeping those read before it.
  void LoadSettings();
  // The controls into the settings; a store that cannot be created is
  // skipped, a failed write raises.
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
  void Rduire1Click();
  void Prcdente1Click();
  void Suivante1Click();
  void Quitter1Click();

protected:
  void changeEvent(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

private:
  // The timer runs exactly when automatic mode is on.
  void SetTimerEnabled(bool Enabled);
  void SetTimerInterval(int Milliseconds);

  std::vector<std::string> FArguments;
  bool FStarted = false;
  // Wheel movement not yet worth a whole notch (trackpads send small steps).
  int FWheelRemainder = 0;

  // Hides the mouse cursor while it lives: one per stay in full screen.
  class TCursorHider {
  public:
    TCursorHider();
    ~TCursorHider();
    TCursorHider(const TCursorHider&) = delete;
    TCursorHider& operator=(const TCursorHider&) = delete;
  };
  std::optional<TCursorHider> FCursorHidden;
};

// The main window, created first by the program.
extern TfImage* fImage;
