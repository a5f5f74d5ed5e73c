#include "PictureLoader.h"

#include <cmath>
#include <memory>

#include "BitmapImage.h"
#include "GraphicColor/Resample.h"
#include "platform/Picture.h"

namespace {

// A file stream that stops giving data once the load is abandoned. Readers
// that report no progress per row (the JPEG decoder) then reach the end of
// their data at once and finish quickly.
class TAbandonableStream : public TFileStream {
public:
  TAbandonableStream(const std::string& FileName, const std::atomic<bool>& Abandon)
      : TFileStream(FileName, fmOpenRead), FAbandon(Abandon) {}
  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    if (FAbandon.load(std::memory_order_relaxed)) throw EAbandoned();
    return TFileStream::Read(Buffer, Count);
  }

private:
  const std::atomic<bool>& FAbandon;
};

void CheckAbandon(const std::atomic<bool>& Abandon) {
  if (Abandon.load(std::memory_order_relaxed)) throw EAbandoned();
}

}  // namespace

QSize FittedSize(QSize Original, QSize Area, bool KeepProportions) {
  if (!KeepProportions || Original.isEmpty()) return Area;
  const double Scale = std::min(double(Area.width()) / Original.width(), double(Area.height()) / Original.height());
  return {std::max(1, int(std::lround(Original.width() * Scale))), std::max(1, int(std::lround(Original.height() * Scale)))};
}

TPreparedPicture LoadPicture(const TPrepareRequest& Request, const std::atomic<bool>& Abandon) {
  std::string Extension = ExtractFileExt(Request.FileName);
  if (!Extension.empty()) Extension.erase(0, 1);
  TGraphicClass Class = TPicture::FindExtension(Extension);
  if (!Class) throw EInvalidGraphic(Format("Extension de fichier image inconnue (.%s)", {Extension}));
  std::unique_ptr<TGraphic> Graphic = Class->Create();
  // Readers report every row; an abandoned load ends at the next one.
  Graphic->OnProgress = [&Abandon](TGraphic*, TProgressStage, std::uint8_t, bool, const TRect&, const std::string&) {
    CheckAbandon(Abandon);
  };
  {
    TAbandonableStream Stream(Request.FileName, Abandon);
    Graphic->LoadFromStream(Stream);
  }
  CheckAbandon(Abandon);
  const auto* Bitmap = dynamic_cast<const TBitmap*>(Graphic.get());
  if (!Bitmap || Bitmap->Empty()) throw EInvalidGraphic("Image vide");

  TPreparedPicture Prepared;
  Prepared.Original = QSize(Bitmap->Width(), Bitmap->Height());
  for (const QSize& Area : Request.Areas) {
    const QSize Size = FittedSize(Prepared.Original, Area, Request.KeepProportions);
    const bool Enlarged = Size.width() >= Prepared.Original.width() && Size.height() >= Prepared.Original.height();
    TBitmap Copy;
    Stretch(Size.width(), Size.height(), Enlarged ? sfMitchell : sfLanczos3, *Bitmap, Copy);
    Prepared.Copies.push_back(BitmapToQImage(Copy));
    CheckAbandon(Abandon);
  }
  return Prepared;
}
