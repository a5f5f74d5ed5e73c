/*
 * Asks for a folder through the installed hook or, without one, Qt's directory dialog; an empty
 * path from either counts as cancelled and replaces any earlier choice.
 */
#include "BrowseDlg.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace {
TBrowseDlg::THook& Hook() {
  static TBrowseDlg::THook Value;
  return Value;
}
}  // namespace

bool TBrowseDlg::Execute(QWidget* Parent) {
  if (Hook())
    FFullPath = Hook()(Title);
  else
    FFullPath = QFileDialog::getExistingDirectory(
        Parent, Title, QStandardPaths::writableLocation(QStandardPaths::HomeLocation), QFileDialog::ShowDirsOnly);
  return !FFullPath.isEmpty();
}

TBrowseDlg::THook TBrowseDlg::SetHook(THook NewHook) { return std::exchange(Hook(), std::move(NewHook)); }
