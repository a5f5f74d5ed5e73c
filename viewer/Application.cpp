/*
 * Connects the program's error paths to message boxes. The constructor routes the library's
 * warnings to a Qt box and the destructor puts the earlier hook back. Exceptions thrown while an
 * event is delivered reach ShowException, which prefers an installed hook to the modal box.
 */
#include "Application.h"

#include <QLibraryInfo>
#include <QMessageBox>

namespace {
TErrorBoxHook& ErrorBoxHook() {
  static TErrorBoxHook Hook;
  return Hook;
}
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationDisplayName(QStringLiteral("La Perlindre"));
  // Qt's own dialogs (the folder picker, the buttons of message boxes) in
  // French, like the rest of the program.
  if (FTranslator.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(&FTranslator);
  FPreviousMessageBox = SetMessageBoxHook([](const std::string& Text, const std::string& Caption) {
    QMessageBox::warning(activeWindow(), QString::fromStdString(Caption), QString::fromStdString(Text));
    return int(idOK);
  });
}

TApplication::~TApplication() { SetMessageBoxHook(std::move(FPreviousMessageBox)); }

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& E) {
    // Caught here, the exception never unwinds through Qt's event loop; false reports the event as
    // not handled. Only types derived from std::exception are stopped.
    ShowException(E);
    return false;
  }
}

void ShowException(const std::exception& E) {
  QString Message = QString::fromUtf8(E.what());
  if (ErrorBoxHook())
    ErrorBoxHook()(Message);
  else
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), Message);
}

TErrorBoxHook SetErrorBoxHook(TErrorBoxHook Hook) { return std::exchange(ErrorBoxHook(), std::move(Hook)); }
