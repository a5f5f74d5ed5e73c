// The pictures around the one on screen, prepared by a worker thread: the
// wanted one first, then the next and the previous (the direction of travel
// first). One picture is decoded at a time, so memory holds at most one
// decoded bitmap besides the prepared copies; a step that a later one
// overtook is abandoned.
#pragma once

#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "PictureLoader.h"

class TPictureQueue : public QObject {
  Q_OBJECT
public:
  explicit TPictureQueue(TPictureLoader Loader, QObject* Parent = nullptr);
  // Abandons the work in flight and waits for it.
  ~TPictureQueue() override;

  // Makes Files[Index] the wanted picture; Direction (+1 or -1) says which
  // neighbour is prefetched first. A prepared picture is shown before this
  // returns, another one as soon as its worker is done. An Index outside
  // Files does nothing.
  void Show(const std::vector<std::string>& Files, int Index, int Direction);

  // The areas pictures are prepared for, the first being the one they are
  // shown in. Prepared copies for other areas are dropped; the wanted
  // picture is shown at once from the nearest copy left, and prepared
  // again.
  void SetAreas(std::vector<QSize> Areas, bool KeepProportions);

  // No work in flight and none waiting.
  bool Idle() const { return !FRunning && !NextWork(); }
  // The files whose prepared pictures are kept (tests).
  std::vector<std::string> Kept() const;

signals:
  // The picture of FileName is ready to be shown in the first area:
  // Picture, made from a picture of Original size.
  void Shown(const std::string& FileName, const QImage& Picture, QSize Original);

private:
  struct TEntry {
    bool Failed = false;
    QSize Original;
    std::vector<std::pair<QSize, QImage>> Copies;
    const QImage* CopyFor(QSize Area) const;
  };
  struct TRun {
    std::string FileName;
    std::vector<QSize> Areas;
    bool KeepProportions;
    std::stop_source Stop;  // requested when the run is abandoned
  };

  // The files to keep, the wanted one first, then in the order of prefetch.
  std::vector<std::string> Around() const;
  bool Wanted(const std::string& FileName) const;
  std::optional<std::string> NextWork() const;
  void Schedule();
  void Finished(const TRun& Run, std::optional<TPreparedPicture> Result);
  void ShowWanted();

  TPictureLoader FLoader;
  QThreadPool FPool;
  std::vector<std::string> FFiles;
  int FIndex = -1, FDirection = 1;
  std::vector<QSize> FAreas{QSize(1, 1)};
  bool FKeepProportions = false;
  std::map<std::string, TEntry> FEntries;
  std::optional<TRun> FRunning;
};
