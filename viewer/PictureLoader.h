// What a worker thread makes of one file: the picture decoded by the
// library, then stretched by the library's resampling to each size it may
// be shown at. Only those copies are kept; the decoded bitmap is released
// before the worker returns.
#pragma once

#include <QImage>
#include <QSize>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

struct TPrepareRequest {
  std::string FileName;
  // The areas the picture may be shown in, in device pixels; the first is
  // the one it is shown in now.
  std::vector<QSize> Areas;
  // Letterboxed (proportions kept) instead of stretched over each area.
  bool KeepProportions = false;
};

struct TPreparedPicture {
  QSize Original;               // the size of the decoded picture
  std::vector<QImage> Copies;   // one per area of the request, in order
};

// Prepares a request; raises when the file cannot be shown, and EAbort when
// a stop was requested meanwhile (the decode and the resampling look at Stop
// between rows). Runs on a worker thread.
using TPictureLoader = std::function<TPreparedPicture(const TPrepareRequest& Request, std::stop_token Stop)>;

// The library's loader: decoding through the picture loader's registered
// classes at the size that best fits the largest area (JPEG at the smallest
// eighth of its size that covers it, metafiles drawn at it), reductions with
// Lanczos 3 and enlargements with Mitchell.
TPreparedPicture LoadPicture(const TPrepareRequest& Request, std::stop_token Stop);

// The size a picture of Original gets in Area: all of it when stretched,
// the largest size of the same proportions that fits when letterboxed
// (never below one pixel).
QSize FittedSize(QSize Original, QSize Area, bool KeepProportions);
