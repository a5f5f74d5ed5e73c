#include "ZuridurAr/ZuridurAr.h"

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

void RaiseImageError(const std::string& Message) { throw EInvalidGraphic(Message); }

void RaiseImageErrorFmt(const std::string& Message, std::initializer_list<TFormatArg> Args) {
  throw EInvalidGraphic(Format(Message, Args));
}
