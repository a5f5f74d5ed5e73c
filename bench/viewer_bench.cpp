// The viewer's responsiveness on a folder of large pictures, run under a
// real X server (see viewer_bench.py):
//   viewer_bench FOLDER
// Prints, in milliseconds, key press to picture painted for a prefetched
// picture and for one that is not, the popup menu's time to its first paint
// while a picture is decoding, how long a burst of ten presses takes to
// settle (and that time over one decode timed right after it), and the
// resident memory before the first picture and at its peak.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "BestRun.h"
#include "Fenimage.h"
#include "Fenintervalle.h"
#include "ImageView.h"
#include "PictureQueue.h"
#include "ZuridurAr/FileFormatList.h"

namespace {

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 60000) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done()) {
    if (Clock.elapsed() > TimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void Pause(int Ms) {
  QElapsedTimer Clock;
  Clock.start();
  WaitUntil([&] { return Clock.elapsed() >= Ms; });
}

void Press(TfImage& Image, int Key) {
  QKeyEvent Down(QEvent::KeyPress, Key, Qt::NoModifier);
  QCoreApplication::sendEvent(&Image, &Down);
}

// Counts the paints of a widget.
class TPaintCounter : public QObject {
public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

void Report(const char* What, const std::vector<double>& V) {
  std::printf("%s: median %.0f ms, worst %.0f ms (%zu runs)\n", What, Median(V),
              V.empty() ? 0 : *std::max_element(V.begin(), V.end()), V.size());
}

}  // namespace

int main(int argc, char** argv) {
  TZuridurArLibrary Library;
  TApplication Application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: viewer_bench FOLDER\n");
    return 2;
  }
  TfImage Image({argv[1]});
  fImage = &Image;
  TfIntervalle Options(&Image);
  fIntervalle = &Options;
  const double Baseline = StatusMB("VmRSS");
  Image.show();
  auto Idle = [&] { return !Image.FFileList.empty() && Image.Pictures->Idle(); };
  if (!WaitUntil(Idle)) return 1;
  Image.Timer1->stop();
  // Without a window manager (a bare Xvfb) full screen does not resize the
  // window: it is given the screen's size, as a window manager would.
  if (Image.Pleincran1->isChecked() && Image.size() != Image.screen()->size()) {
    Image.setGeometry(Image.screen()->geometry());
    WaitUntil([&] { return Image.Image1->Picture().size() == Image.Image1->DeviceSize() && Image.Pictures->Idle(); });
  }
  const int Count = static_cast<int>(Image.FFileList.size());
  auto TitleIs = [&](int Index) {
    return Image.windowTitle() == QFile::decodeName(Image.FFileList[std::size_t(Index)].c_str());
  };
  std::printf("screen %dx%d, picture shown at %dx%d, %d pictures\n", Image.screen()->size().width(),
              Image.screen()->size().height(), Image.Image1->DeviceSize().width(), Image.Image1->DeviceSize().height(),
              Count);

  std::vector<double> Prefetched, NotPrefetched, Menu, Burst;
  QElapsedTimer Clock;
  for (int Run = 0; Run < 6; ++Run) {
    WaitUntil(Idle);
    const int Next = (Image.FCurrentIndex + 1) % Count;
    Clock.start();
    Press(Image, Qt::Key_Right);
    WaitUntil([&] { return TitleIs(Next); });
    Image.Image1->repaint();
    Prefetched.push_back(double(Clock.nsecsElapsed()) / 1e6);
  }
  // Two pictures on, which nothing prefetched: one decode, in ms.
  auto OneDecode = [&] {
    WaitUntil(Idle);
    const int Far = (Image.FCurrentIndex + 2) % Count;
    Clock.start();
    Image.FCurrentIndex = Far;
    Image.ShowImageAt(Far);
    WaitUntil([&] { return TitleIs(Far); });
    Image.Image1->repaint();
    return double(Clock.nsecsElapsed()) / 1e6;
  };
  for (int Run = 0; Run < 4; ++Run) NotPrefetched.push_back(OneDecode());
  TPaintCounter MenuPaints;
  Image.PopupMenu1->installEventFilter(&MenuPaints);
  for (int Delay : {20, 100, 200, 300, 400}) {
    WaitUntil(Idle);
    const int Far = (Image.FCurrentIndex + 2) % Count;
    Image.FCurrentIndex = Far;
    Image.ShowImageAt(Far);
    Pause(Delay);
    if (Image.Pictures->Idle()) continue;  // the decode was over already
    MenuPaints.Paints = 0;
    Clock.start();
    Image.PopupMenu1->popup(Image.mapToGlobal(Image.rect().center()));
    WaitUntil([&] { return MenuPaints.Paints > 0; });
    Menu.push_back(double(Clock.nsecsElapsed()) / 1e6);
    Image.PopupMenu1->close();
  }
  // Each burst is followed by one decode alone, so that the two are timed
  // under the same load.
  std::vector<double> BurstRatio;
  for (int Run = 0; Run < 3; ++Run) {
    WaitUntil(Idle);
    for (int Key = 0; Key < 10; ++Key) {
      Press(Image, Qt::Key_Right);
      if (Key < 9) Pause(50);
    }
    const int Last = Image.FCurrentIndex;
    Clock.start();
    WaitUntil([&] { return TitleIs(Last); });
    Image.Image1->repaint();
    Burst.push_back(double(Clock.nsecsElapsed()) / 1e6);
    BurstRatio.push_back(Burst.back() / OneDecode());
  }
  WaitUntil(Idle);

  Report("key to picture, prefetched", Prefetched);
  Report("key to picture, not prefetched", NotPrefetched);
  Report("popup menu painted, during a decode", Menu);
  Report("ten presses 50 ms apart, last press to its picture", Burst);
  std::printf("the same over one decode timed just after it: median %.2f, worst %.2f\n", Median(BurstRatio),
              *std::max_element(BurstRatio.begin(), BurstRatio.end()));
  std::printf("memory: %.0f MB before the first picture, peak %.0f MB\n", Baseline, StatusMB("VmHWM"));
  Image.close();
  fImage = nullptr;
  fIntervalle = nullptr;
  return 0;
}
