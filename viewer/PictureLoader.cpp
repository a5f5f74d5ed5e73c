#include "PictureLoader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "BitmapImage.h"
#include "GraphicColor/Resample.h"
#include "platform/Metafile.h"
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

namespace {

std::unique_ptr<TGraphic> Decode(TGraphicClass Class, const std::string& FileName, QSize Preferred,
                                 const std::atomic<bool>& Abandon) {
  std::unique_ptr<TGraphic> Graphic = Class->Create();
  Graphic->SetPreferredSize({Preferred.width(), Preferred.height()});
  // Readers report every row; an abandoned load ends at the next one.
  Graphic->OnProgress = [&Abandon](TGraphic*, TProgressStage, std::uint8_t, bool, const TRect&, const std::string&) {
    CheckAbandon(Abandon);
  };
  try {
    TAbandonableStream Stream(FileName, Abandon);
    Graphic->LoadFromStream(Stream);
  } catch (...) {
    // A reader may turn the end of its data into its own error.
    CheckAbandon(Abandon);
    throw;
  }
  CheckAbandon(Abandon);
  return Graphic;
}

// A metafile is drawn again at the size it gets in each area instead of
// being stretched, so that its lines and text stay sharp.
TPreparedPicture DrawMetafile(TGraphicClass Class, const TPrepareRequest& Request, const std::atomic<bool>& Abandon) {
  TPreparedPicture Prepared;
  for (const QSize& Area : Request.Areas) {
    std::unique_ptr<TGraphic> Graphic = Decode(Class, Request.FileName, Area, Abandon);
    const auto& Drawing = static_cast<const TMetafile&>(*Graphic);
    Prepared.Original = QSize(Drawing.NaturalSize().cx, Drawing.NaturalSize().cy);
    // Drawn with its proportions; stretched over the area only when asked.
    const QSize Size = FittedSize(Prepared.Original, Area, Request.KeepProportions);
    if (Size == QSize(Drawing.Width(), Drawing.Height())) {
      Prepared.Copies.push_back(BitmapToQImage(Drawing));
    } else {
      TBitmap Copy;
      Stretch(Size.width(), Size.height(), sfMitchell, Drawing, Copy);
      Prepared.Copies.push_back(BitmapToQImage(Copy));
    }
    CheckAbandon(Abandon);
  }
  return Prepared;
}

}  // namespace

TPreparedPicture LoadPicture(const TPrepareRequest& Request, const std::atomic<bool>& Abandon) {
  std::string Extension = ExtractFileExt(Request.FileName);
  if (!Extension.empty()) Extension.erase(0, 1);
  TGraphicClass Class = TPicture::FindExtension(Extension);
  if (!Class) throw EInvalidGraphic(Format("Extension de fichier image inconnue (.%s)", {Extension}));
  if (Class->InheritsFrom(TMetafile::StaticClass())) return DrawMetafile(Class, Request, Abandon);
  // Pictures stored at several sizes (Photo-CD) take one that covers every area they may be shown in.
  QSize Covering(0, 0);
  for (const QSize& A : Request.Areas) Covering = Covering.expandedTo(A);
  std::unique_ptr<TGraphic> Graphic = Decode(Class, Request.FileName, Covering, Abandon);
  const auto* Bitmap = dynamic_cast<const TBitmap*>(Graphic.get());
  if (!Bitmap || Bitmap->Empty()) throw EInvalidGraphic("Image vide");

  TPreparedPicture Prepared;
  Prepared.Original = QSize(Bitmap->Width(), Bitmap->Height());
  Prepared.Copies.resize(Request.Areas.size());
  // The largest copy first: smaller ones that fit inside it are made from
  // it, which costs far less than filtering the whole picture again.
  std::vector<std::size_t> Order(Request.Areas.size());
  std::iota(Order.begin(), Order.end(), std::size_t(0));
  auto PixelsOf = [&](std::size_t I) {
    const QSize S = FittedSize(Prepared.Original, Request.Areas[I], Request.KeepProportions);
    return qint64(S.width()) * S.height();
  };
  std::stable_sort(Order.begin(), Order.end(), [&](std::size_t A, std::size_t B) { return PixelsOf(A) > PixelsOf(B); });
  std::vector<QSize> Sizes;
  for (const QSize& Area : Request.Areas) Sizes.push_back(FittedSize(Prepared.Original, Area, Request.KeepProportions));
  std::unique_ptr<TBitmap> Largest;
  for (std::size_t I : Order) {
    const QSize Size = Sizes[I];
    const bool Inside = Largest && Largest->Width() >= Size.width() && Largest->Height() >= Size.height();
    const TBitmap& From = Inside ? *Largest : *Bitmap;
    const bool Enlarged = Size.width() >= From.Width() && Size.height() >= From.Height();
    auto Copy = std::make_unique<TBitmap>();
    Stretch(Size.width(), Size.height(), Enlarged ? sfMitchell : sfLanczos3, From, *Copy);
    if (!Largest) {
      // The decoded picture goes as soon as every other copy can be made
      // from this one, before the copy is converted for Qt.
      if (std::all_of(Sizes.begin(), Sizes.end(), [&](QSize S) { return S.width() <= Copy->Width() && S.height() <= Copy->Height(); })) {
        Graphic.reset();
        Bitmap = nullptr;
      }
      Prepared.Copies[I] = BitmapToQImage(*Copy);
      Largest = std::move(Copy);
    } else {
      Prepared.Copies[I] = BitmapToQImage(*Copy);
    }
    CheckAbandon(Abandon);
  }
  return Prepared;
}
