#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int BarWidth = 30;
}  // namespace

TProgressBar::TProgressBar() : FTerminal(isatty(STDERR_FILENO) == 1) {}

TProgressBar::~TProgressBar() { Finish(); }

void TProgressBar::Follow(TGraphic& Graphic) {
  if (!FTerminal) return;
  Graphic.OnProgress = [this](TGraphic* Sender, TProgressStage Step, std::uint8_t Percent, bool, const TRect&,
                              const std::string& Message) {
    // The size is known once the header is read, before the first row.
    const auto* Bitmap = dynamic_cast<const TBitmap*>(Sender);
    const std::int64_t Pixels = Bitmap ? std::int64_t(Bitmap->Width()) * Bitmap->Height() : 0;
    if (Step == psStarting) Stage(Message.empty() ? "Chargement" : Message, Pixels);
    else if (Step == psRunning) {
      if (!FShown && Pixels >= LargePicture) Stage(FLabel, Pixels);
      Update(Percent);
    }
  };
}

void TProgressBar::Stage(const std::string& Label, std::int64_t Pixels) {
  FLabel = Label;
  FPercent = -1;
  if (FTerminal && Pixels >= LargePicture) FShown = true;
}

void TProgressBar::Update(int Percent) {
  Percent = std::clamp(Percent, 0, 100);
  if (!FShown || Percent == FPercent) return;
  FPercent = Percent;
  Draw();
}

void TProgressBar::Draw() {
  const int Filled = FPercent * BarWidth / 100;
  std::fprintf(stderr, "\r\033[K%s [%s%s] %3d %%", FLabel.c_str(), std::string(Filled, '#').c_str(),
               std::string(BarWidth - Filled, ' ').c_str(), FPercent);
  std::fflush(stderr);
}

void TProgressBar::Finish() {
  if (!FShown) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  FShown = false;
}
