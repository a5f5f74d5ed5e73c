/*
 * Draws a bar on one line of the error stream and rewrites it in place. Follow turns a graphic's
 * progress events into calls of Stage and Update; Stage decides whether the bar shows, and Finish
 * wipes it. While FShown is false, Update and Finish print nothing.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <iomanip>

namespace {
constexpr int BarWidth = 30;
}  // namespace

TProgressBar::TProgressBar(std::ostream& Err, bool Terminal) : FErr(Err), FTerminal(Terminal) {}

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
      // A size still unknown at psStarting counts as 0 and shows no bar, so the stage is opened
      // again here.
      if (!FShown && Pixels >= LargePicture) Stage(FLabel, Pixels);
      Update(Percent);
    }
  };
}

void TProgressBar::Stage(const std::string& Label, std::int64_t Pixels) {
  FLabel = Label;
  // No percentage equals -1, so a new stage draws even at 0.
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
  // Rounded down: 99 % fills 29 of 30 places.
  const int Filled = FPercent * BarWidth / 100;
  FErr << "\r\033[K" << FLabel << " [" << std::string(Filled, '#') << std::string(BarWidth - Filled, ' ') << "] "
       << std::setw(3) << FPercent << " %" << std::flush;
}

void TProgressBar::Finish() {
  if (!FShown) return;
  FErr << "\r\033[K" << std::flush;
  FShown = false;
}
