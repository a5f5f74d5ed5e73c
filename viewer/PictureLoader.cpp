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

// A file stream that stops giving data once a stop is requested, for the
// loaders that report no progress.
class TStoppableStream : public TFileStream {
public:
  TStoppableStream(const std::string& FileName, std::stop_token Stop)
      : TFileStream(FileName, fmOpenRead), FStop(std::move(Stop)) {}
  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    if (FStop.stop_requested()) throw EAbort();
    return TFileStream::Read(Buffer, Count);
  }

private:
  std::stop_token FStop;
};

void CheckStop(const std::stop_token& Stop) {
  if (Stop.stop_requested()) throw EAbort();
}

}  // namespace

QSize FittedSize(QSize Original, QSize Area, bool KeepProportions) {
  if (!KeepProportions || Original.isEmpty()) return Area;
  const double Scale = std::min(double(Area.width()) / Original.width(), double(Area.height()) / Original.height());
  return {std::max(1, int(std::lround(Original.width() * Scale))), std::max(1, int(std::lround(Original.height() * Scale)))};
}

namespace {

std::unique_ptr<TGraphic> Decode(TGraphicClass Class, const std::string& FileName, QSize Preferred,
                                 std::stop_token Stop) {
  std::unique_ptr<TGraphic> Graphic = Class->Create();
  Graphic->SetPreferredSize({Preferred.width(), Preferred.height()});
  // Readers report every row; a stopped load ends at the next one.
  Graphic->OnProgress = [&Stop](TGraphic*, TProgressStage, std::uint8_t, bool, const TRect&, const std::string&) {
    CheckStop(Stop);
  };
  try {
    TStoppableStream Stream(FileName, Stop);
    Graphic->LoadFromStream(Stream);
  } catch (...) {
    // A reader may turn the end of its data into its own error.
    CheckStop(Stop);
    throw;
  }
  CheckStop(Stop);
  return Graphic;
}

// A metafile is drawn again at the size it gets in each area instead of
// being stretched, so that its lines and text stay sharp.
TPreparedPicture DrawMetafile(TGraphicClass Class, const TPrepareRequest& Request, std::stop_token Stop) {
  TPreparedPicture Prepared;
  for (const QSize& Area : Request.Areas) {
    std::unique_ptr<TGraphic> Graphic = Decode(Class, Request.FileName, Area, Stop);
    const auto& Drawing = static_cast<const TMetafile&>(*Graphic);
    Prepared.Original = QSize(Drawing.NaturalSize().cx, Drawing.NaturalSize().cy);
    // Drawn with its proportions; stretched over the area only when asked.
    const QSize Size = FittedSize(Prepared.Original, Area, Request.KeepProportions);
    if (Size == QSize(Drawing.Width(), Drawing.Height())) {
      Prepared.Copies.push_back(BitmapToQImage(Drawing));
    } else {
      TBitmap Copy;
      Stretch(Size.width(), Size.height(), sfMitchell, Drawing, Copy, 0, Stop);
      Prepared.Copies.push_back(BitmapToQImage(Copy));
    }
    CheckStop(Stop);
  }
  return Prepared;
}

}  // namespace

TPreparedPicture LoadPicture(const TPrepareRequest& Request, std::stop_token Stop) {
  // The pictures of a folder often share their size: the next one takes the
  // pages of the one released here (one overtaken, or spent by the copy).
  const TBitmapStorage::TReusePages Reuse;
  std::string Extension = ExtractFileExt(Request.FileName);
  if (!Extension.empty()) Extension.erase(0, 1);
  TGraphicClass Class = TPicture::FindExtension(Extension);
  if (!Class) throw EInvalidGraphic(Format("Extension de fichier image inconnue (.%s)", {Extension}));
  if (Class->InheritsFrom(TMetafile::StaticClass())) return DrawMetafile(Class, Request, Stop);
  // Every copy fits inside the largest area, so a picture made at that size
  // loses nothing: Photo-CD packs give the resolution that covers it, and a
  // large JPEG decoded at a fraction of its size takes that fraction of the
  // time and memory.
  QSize Largest(0, 0);
  for (const QSize& Area : Request.Areas) Largest = Largest.expandedTo(Area);
  std::unique_ptr<TGraphic> Graphic = Decode(Class, Request.FileName, Largest, Stop);
  auto* Bitmap = dynamic_cast<TBitmap*>(Graphic.get());
  if (!Bitmap || Bitmap->Empty()) throw EInvalidGraphic("Image vide");

  TPreparedPicture Prepared;
  Prepared.Original = QSize(Bitmap->Width(), Bitmap->Height());
  Prepared.Copies.resize(Request.Areas.size());
  std::vector<QSize> Sizes;
  for (const QSize& Area : Request.Areas) Sizes.push_back(FittedSize(Prepared.Original, Area, Request.KeepProportions));
  // The largest copy first: smaller ones that fit inside it are made from
  // it, which costs far less than filtering the whole picture again.
  std::vector<std::size_t> Order(Sizes.size());
  std::iota(Order.begin(), Order.end(), std::size_t(0));
  std::stable_sort(Order.begin(), Order.end(), [&](std::size_t A, std::size_t B) {
    return qint64(Sizes[A].width()) * Sizes[A].height() > qint64(Sizes[B].width()) * Sizes[B].height();
  });
  // The copies share their rows with the images made of them: the largest
  // stays readable through this pointer while its image lives.
  const TBitmap* LargestCopy = nullptr;
  for (std::size_t I : Order) {
    const QSize Size = Sizes[I];
    const bool Inside = LargestCopy && LargestCopy->Width() >= Size.width() && LargestCopy->Height() >= Size.height();
    const TBitmap& From = Inside ? *LargestCopy : *Bitmap;
    const bool Enlarged = Size.width() >= From.Width() && Size.height() >= From.Height();
    auto Copy = std::make_unique<TBitmap>();
    const TResamplingFilter Filter = Enlarged ? sfMitchell : sfLanczos3;
    // The decoded picture goes as soon as every other copy can be made from
    // this one, given back row by row while the copy grows.
    const bool LastUse = !LargestCopy && std::all_of(Sizes.begin(), Sizes.end(), [&](QSize S) {
      return S.width() <= Size.width() && S.height() <= Size.height();
    });
    if (LastUse) {
      StretchSpending(Size.width(), Size.height(), Filter, *Bitmap, *Copy, 0, Stop);
      Graphic.reset();
      Bitmap = nullptr;
    } else {
      Stretch(Size.width(), Size.height(), Filter, From, *Copy, 0, Stop);
    }
    if (!LargestCopy) LargestCopy = Copy.get();
    Prepared.Copies[I] = AdoptBitmap(std::move(Copy));
  }
  return Prepared;
}
