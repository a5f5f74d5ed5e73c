#include "ZuridurAr/ZuridurAr.h"

#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TZuridurArGraphic)

TZuridurArGraphic::TZuridurArGraphic() = default;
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

void TZuridurArGraphic::BeginLoad(TStream& Stream, const std::string& FormatName) {
  ReleaseImage();
  FStartPosition = Stream.Position();
  FSourceStream = &Stream;
  if (!ReadImageProperties(Stream, 0)) RaiseImageErrorFmt(gesInvalidImage, {FormatName});
  Stream.SetPosition(FStartPosition);
  FProgressArea = Rect(0, 0, static_cast<std::int32_t>(FImageInfo.ImageWidth), 1);
}

void TZuridurArGraphic::StartStage(const std::string& Message) { Progress(psStarting, 0, false, FProgressArea, Message); }

void TZuridurArGraphic::EndStage() { Progress(psEnding, 0, false, FProgressArea, ""); }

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
