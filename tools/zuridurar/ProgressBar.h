// A progress bar on the error stream for long loads and writes, shown only
// when that stream is a terminal and the picture is large enough to keep
// someone waiting.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/Graphics.h"

class TProgressBar {
public:
  // Pictures of fewer pixels finish before a bar would be read.
  static constexpr std::int64_t LargePicture = std::int64_t(1) << 22;

  TProgressBar(std::ostream& Err, bool Terminal);
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  // Reports Graphic's load stages and rows on the bar.
  void Follow(TGraphic& Graphic);
  // A new stage named Label for a picture of Pixels pixels, then its share done.
  void Stage(const std::string& Label, std::int64_t Pixels);
  void Update(int Percent);
  // Clears the line, so that what follows starts on a clean one.
  void Finish();

private:
  void Draw();

  std::ostream& FErr;
  const bool FTerminal;
  bool FShown = false;
  std::string FLabel;
  int FPercent = -1;
};
