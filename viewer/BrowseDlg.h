// The folder picker: a modal folder-selection dialog that starts in the
// user's home folder and gives back a file-system path, or nothing when cancelled.
#pragma once

#include <QString>
#include <functional>

class QWidget;

class TBrowseDlg {
public:
  QString Title;

  // Shows the dialog; afterwards FullPath() holds the chosen folder, or is
  // empty when the user cancelled. True when a folder was chosen.
  bool Execute(QWidget* Parent);
  const QString& FullPath() const { return FFullPath; }

  // Tests answer in place of the user: the hook gets the title and gives
  // the folder (empty for cancel). An empty hook restores the dialog.
  using THook = std::function<QString(const QString& Title)>;
  static THook SetHook(THook Hook);

private:
  QString FFullPath;
};
