// The application object: its title and the standard error box for
// exceptions that reach the event loop.
#include <QtTest>

#include "Application.h"
#include "ViewerTestSupport.h"

namespace {
// Throws from inside event delivery, and for QEvent::User only.
class TThrowingObject : public QObject {
public:
  bool event(QEvent* Event) override {
    if (Event->type() == QEvent::User) throw Exception("Erreur de test");
    return QObject::event(Event);
  }
};
}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT
private slots:
  void TheTitleIsLaPerlindre() { QCOMPARE(QApplication::applicationDisplayName(), QString("La Perlindre")); }

  void AnExceptionInAHandlerShowsTheErrorBoxAndTheLoopGoesOn() {
    QStringList Errors;
    // The hook writes to Errors by reference, so the previous one is put back before Errors goes
    // out of scope.
    TErrorBoxHook Previous = SetErrorBoxHook([&](const QString& Message) { Errors << Message; });
    TThrowingObject Object;
    // Only queued here, and owned by the queue from now on; the throw comes when QTRY_COMPARE runs
    // the event loop.
    QCoreApplication::postEvent(&Object, new QEvent(QEvent::User));
    QTRY_COMPARE(Errors, QStringList({"Erreur de test"}));
    SetErrorBoxHook(std::move(Previous));
  }
};

PERLINDRE_VIEWER_TEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
