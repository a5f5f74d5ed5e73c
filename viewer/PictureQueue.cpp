#include "PictureQueue.h"

#include <QMetaObject>
#include <algorithm>

#include "platform/BitmapStorage.h"

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace {
// Decoding yields to the window's thread, so that keys, menus and paints
// come first when the processors are busy. Linux gives each thread its own
// nice value (0 names the calling thread), and the resampling threads the
// worker starts inherit it.
void YieldToTheWindow() {
#ifdef Q_OS_LINUX
  setpriority(PRIO_PROCESS, 0, 5);
#endif
}
}  // namespace

const QImage* TPictureQueue::TEntry::CopyFor(QSize Area) const {
  for (const auto& [Size, Image] : Copies)
    if (Size == Area) return &Image;
  return nullptr;
}

TPictureQueue::TPictureQueue(TPictureLoader Loader, QObject* Parent) : QObject(Parent), FLoader(std::move(Loader)) {
  // One decode at a time: the decoded bitmap is the largest thing in memory.
  FPool.setMaxThreadCount(1);
}

TPictureQueue::~TPictureQueue() {
  if (FRunning) FRunning->Stop.request_stop();
  FPool.waitForDone();
}

std::vector<std::string> TPictureQueue::Around() const {
  std::vector<std::string> Files;
  const int Count = static_cast<int>(FFiles.size());
  if (FIndex < 0 || FIndex >= Count) return Files;
  for (int Offset : {0, FDirection, -FDirection}) {
    const std::string& F = FFiles[std::size_t(((FIndex + Offset) % Count + Count) % Count)];
    if (std::find(Files.begin(), Files.end(), F) == Files.end()) Files.push_back(F);
  }
  return Files;
}

bool TPictureQueue::Wanted(const std::string& FileName) const {
  const std::vector<std::string> Files = Around();
  return std::find(Files.begin(), Files.end(), FileName) != Files.end();
}

std::vector<std::string> TPictureQueue::Kept() const {
  std::vector<std::string> Files;
  for (const auto& [F, Entry] : FEntries) Files.push_back(F);
  return Files;
}

std::optional<std::string> TPictureQueue::NextWork() const {
  for (const std::string& F : Around()) {
    auto It = FEntries.find(F);
    if (It == FEntries.end() || (!It->second.Failed && !It->second.CopyFor(FAreas.front()))) return F;
  }
  return std::nullopt;
}

void TPictureQueue::Show(const std::vector<std::string>& Files, int Index, int Direction) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Files.size()) return;
  FFiles = Files;
  FIndex = Index;
  FDirection = Direction < 0 ? -1 : 1;
  std::erase_if(FEntries, [this](const auto& Item) { return !Wanted(Item.first); });
  ShowWanted();
  // A decode for a picture no longer wanted, or in the way of the wanted
  // one, is abandoned; its result will be dropped.
  if (FRunning && FRunning->FileName != FFiles[std::size_t(FIndex)] &&
      (!Wanted(FRunning->FileName) || NextWork() == FFiles[std::size_t(FIndex)]))
    FRunning->Stop.request_stop();
  Schedule();
}

void TPictureQueue::SetAreas(std::vector<QSize> Areas, bool KeepProportions) {
  if (Areas.empty() || (Areas == FAreas && KeepProportions == FKeepProportions)) return;
  if (KeepProportions != FKeepProportions) {
    std::erase_if(FEntries, [](const auto& Item) { return !Item.second.Failed; });
  } else {
    for (auto& [F, Entry] : FEntries)
      std::erase_if(Entry.Copies, [&](const auto& Copy) {
        // The wanted picture keeps one copy to show until its new one is ready.
        return std::find(Areas.begin(), Areas.end(), Copy.first) == Areas.end() && Entry.Copies.size() > 1;
      });
  }
  FAreas = std::move(Areas);
  FKeepProportions = KeepProportions;
  if (FRunning) FRunning->Stop.request_stop();
  ShowWanted();
  Schedule();
}

void TPictureQueue::ShowWanted() {
  if (FIndex < 0) return;
  const std::string& F = FFiles[std::size_t(FIndex)];
  auto It = FEntries.find(F);
  if (It == FEntries.end() || It->second.Failed || It->second.Copies.empty()) return;
  const QImage* Copy = It->second.CopyFor(FAreas.front());
  emit Shown(F, Copy ? *Copy : It->second.Copies.front().second, It->second.Original);
}

void TPictureQueue::Schedule() {
  if (FRunning) return;
  const std::optional<std::string> File = NextWork();
  if (!File) {
    // Pages kept for a next decode are not held while nothing is decoded.
    TBitmapStorage::TReusePages::Drop();
    return;
  }
  FRunning = TRun{*File, FAreas, FKeepProportions, std::stop_source()};
  FPool.start([this, Run = *FRunning] {
    YieldToTheWindow();
    std::optional<TPreparedPicture> Result;
    try {
      Result = FLoader({Run.FileName, Run.Areas, Run.KeepProportions}, Run.Stop.get_token());
    } catch (...) {
      // A file that cannot be shown, or an abandoned one: no result.
    }
    // The queue waits for this task in its destructor, so it is alive here.
    QMetaObject::invokeMethod(this, [this, Run, Result = std::move(Result)] { Finished(Run, Result); },
                              Qt::QueuedConnection);
  });
}

void TPictureQueue::Finished(const TRun& Run, std::optional<TPreparedPicture> Result) {
  FRunning.reset();
  if (!Run.Stop.stop_requested() && Wanted(Run.FileName) && Run.Areas == FAreas && Run.KeepProportions == FKeepProportions) {
    TEntry& Entry = FEntries[Run.FileName];
    Entry = TEntry{};
    if (Result && Result->Copies.size() == Run.Areas.size()) {
      Entry.Original = Result->Original;
      for (std::size_t I = 0; I < Run.Areas.size(); ++I) Entry.Copies.emplace_back(Run.Areas[I], std::move(Result->Copies[I]));
    } else {
      Entry.Failed = true;
    }
    if (Run.FileName == FFiles[std::size_t(FIndex)]) ShowWanted();
  }
  Schedule();
}
