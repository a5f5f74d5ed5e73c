// The application object and the standard error box.
#pragma once

#include <QApplication>
#include <QString>
#include <QTranslator>
#include <exception>
#include <functional>

#include "platform/Dialogs.h"

// Names the program "La Perlindre" for the task bar, shows the library's
// warnings in a message box, and turns an exception that reaches the event
// loop into the standard error box instead of ending the program.
class TApplication : public QApplication {
  Q_OBJECT
public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;
  bool notify(QObject* Receiver, QEvent* Event) override;

private:
  TMessageBoxHook FPreviousMessageBox;
  QTranslator FTranslator;
};

// The standard error box: a modal box with the message under the program's
// title. Tests install a hook so that nothing blocks on a modal box.
using TErrorBoxHook = std::function<void(const QString& Message)>;
void ShowException(const std::exception& E);
// Installs Hook (an empty one restores the box) and gives the previous one.
TErrorBoxHook SetErrorBoxHook(TErrorBoxHook Hook);
