#include "ZuridurAr/ZuridurAr.h"

#include <algorithm>
#include <stdexcept>

#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TZuridurArGraphic)

// Ends what a load started, on every path: the reader's load state and the
// open progress stage. A failed load leaves the picture as far as it got.
class TZuridurArGraphic::TLoadScope {
public:
  explicit TLoadScope(TZuridurArGraphic& Owner) : FOwner(Owner) { FOwner.FSizeChecked = false; }
  TLoadScope(const TLoadScope&) = delete;
  TLoadScope& operator=(const TLoadScope&) = delete;
  ~TLoadScope() {
    FOwner.EndLoad();
    // A stage listener that throws has had its say: the load is over.
    try {
      FOwner.EndStage();
    } catch (...) {
    }
  }

private:
  TZuridurArGraphic& FOwner;
};

TZuridurArGraphic::TZuridurArGraphic(const char* FormatName) : FFormatName(FormatName) {}
TZuridurArGraphic::~TZuridurArGraphic() = default;

bool TZuridurArGraphic::CanLoad(TStream&) { return false; }

bool TZuridurArGraphic::CanLoadFile(const std::string& FileName, TGraphicClass Class) {
  TFileStream Stream(FileName, fmOpenRead);
  return Class->CanLoadStream && Class->CanLoadStream(Stream);
}

bool TZuridurArGraphic::ReadImageProperties(TStream&, std::uint32_t) {
  FImageInfo = TImageProperties{};
  return false;
}

void TZuridurArGraphic::Assign(const TGraphic& Source) {
  if (const auto* Reader = dynamic_cast<const TZuridurArGraphic*>(&Source)) FImageInfo = Reader->FImageInfo;
  TBitmap::Assign(Source);
}

void TZuridurArGraphic::LoadFromResourceID(int ResourceID) {
  TResourceStream Stream(ResourceID);
  LoadFromStream(Stream);
}

void TZuridurArGraphic::LoadFromResourceName(const std::string& ResourceName) {
  TResourceStream Stream(ResourceName);
  LoadFromStream(Stream);
}

void TZuridurArGraphic::LoadFromStream(TStream& Stream) {
  TLoadScope Scope(*this);
  ReleaseImage();
  FStartPosition = Stream.Position();
  FSourceStream = &Stream;
  if (!ReadImageProperties(Stream, 0)) RaiseImageErrorFmt(gesInvalidImage, {FFormatName});
  Stream.SetPosition(FStartPosition);
  FProgressArea = Rect(0, 0, static_cast<std::int32_t>(FImageInfo.ImageWidth), 1);
  LoadImage(Stream);
  // A reader that sized its picture past SetImageSize has skipped the rule
  // that keeps small files from claiming huge pictures.
  if (!Empty() && !FSizeChecked)
    throw std::logic_error(std::string(ClassName()) + " sized its picture without checking its data");
}

void TZuridurArGraphic::SetImageSize(std::uint32_t Width, std::uint32_t Height, const TDataBound& Bound) {
  const auto DataBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(Bound.DataBytes, 0));
  if (!CanFill(Bound.StoredBytes, DataBytes, Bound.Coding))
    RaiseImageErrorFmt(gesImageDataTooShort, {FFormatName, std::int64_t(Width), std::int64_t(Height)});
  FSizeChecked = true;
  SetSize(Width, Height);
}

void TZuridurArGraphic::StartStage(const std::string& Message) {
  EndStage();
  FStageOpen = true;
  Progress(psStarting, 0, false, FProgressArea, Message);
}

void TZuridurArGraphic::EndStage() {
  if (!FStageOpen) return;
  FStageOpen = false;
  Progress(psEnding, 0, false, FProgressArea, "");
}

void TZuridurArGraphic::RowDone(std::uint32_t Row) {
  // MulDiv works on 32-bit signed values; a picture's rows fit a bitmap's int.
  auto Percent = MulDiv(static_cast<std::int32_t>(Row), 100, static_cast<std::int32_t>(FImageInfo.ImageHeight));
  Progress(psRunning, static_cast<std::uint8_t>(Percent), true, FProgressArea, "");
  OffsetRect(FProgressArea, 0, 1);
}

void RaiseImageError(const std::string& Message) { throw EInvalidGraphic(Message); }

void RaiseImageErrorFmt(const std::string& Message, std::initializer_list<TFormatArg> Args) {
  throw EInvalidGraphic(Format(Message, Args));
}
