/*
 * Picks the library class for a device's data and turns the picture it loads into a QImage. Both
 * canRead and read go through ZuridurArClassFor, which probes by suffix, then by content, and puts
 * the device back. The load in read therefore starts at the picture's first byte. A scaled size
 * has to be set before read, which uses it both as a hint to the reader and as the final size.
 */
#include "ZuridurArImageHandler.h"

#include <QImage>
#include <QLoggingCategory>
#include <QVariant>
#include <exception>
#include <memory>

#include "BitmapImage.h"
#include "DeviceStream.h"
#include "GraphicColor/Resample.h"
#include "ZuridurAr/FileFormatList.h"
#include "ZuridurAr/ZuridurAr.h"
#include "ZuridurAr/readers/PNG.h"
#include "ZuridurAr/readers/PPM.h"
#include "platform/Icon.h"
#include "platform/JPEGImage.h"

Q_LOGGING_CATEGORY(ZuridurArImageIO, "zuridurar.imageio")

bool LeftToQt(TGraphicClass Class) {
  // Compares the class itself, so a class derived from one of these is not left to Qt.
  for (TGraphicClass Qt : {TBitmap::StaticClass(), TIcon::StaticClass(), TJPEGImage::StaticClass(),
                           TPNGGraphic::StaticClass(), TPPMGraphic::StaticClass()})
    if (Class == Qt) return true;
  return false;
}

namespace {

TGraphicClass ChooseClass(TStream& Stream, const QByteArray& Suffix) {
  TGraphicClass Class = Suffix.isEmpty() ? nullptr : FileFormatList->GraphicFromExtension(Suffix.toStdString());
  if (!Class || (Class->CanLoadStream && !Class->CanLoadStream(Stream))) {
    TGraphicClass ByContent = FileFormatList->GraphicFromContent(Stream);
    // When no class recognises the content, the suffix's class stays chosen and loading decides.
    if (ByContent) Class = ByContent;
  }
  // Tested last, so data named "pcx" whose content turns out to be TPNGGraphic's still goes to Qt.
  return Class && !LeftToQt(Class) ? Class : nullptr;
}

QByteArray SuffixOf(const QImageIOHandler& Handler) { return Handler.format().toLower(); }

}  // namespace

TGraphicClass ZuridurArClassFor(QIODevice& Device, const QByteArray& Suffix) {
  if (!Device.isReadable()) return nullptr;
  // Declared outside the try block, so it outlives the stream and restores the position after an
  // exception too.
  TDevicePositionKeeper Keeper(Device);
  try {
    std::unique_ptr<TStream> Stream = PeekDeviceStream(Device);
    return ChooseClass(*Stream, Suffix);
  } catch (const std::exception& E) {
    qCWarning(ZuridurArImageIO, "%s", E.what());
    return nullptr;
  }
}

bool TZuridurArImageHandler::canRead() const {
  return device() && ZuridurArClassFor(*device(), SuffixOf(*this));
}

bool TZuridurArImageHandler::read(QImage* Image) {
  if (!device()) return false;
  TGraphicClass Class = ZuridurArClassFor(*device(), SuffixOf(*this));
  if (!Class) return false;
  try {
    std::unique_ptr<TGraphic> Graphic = Class->Create();
    // An unset QSize is -1 by -1 and so invalid; a size with a zero side is valid but empty.
    // Neither asks for scaling.
    const bool Scaled = FScaledSize.isValid() && !FScaledSize.isEmpty();
    if (Scaled) Graphic->SetPreferredSize({FScaledSize.width(), FScaledSize.height()});
    std::unique_ptr<TStream> Stream = OpenDeviceStream(*device());
    Graphic->LoadFromStream(*Stream);
    const auto* Bitmap = dynamic_cast<const TBitmap*>(Graphic.get());
    if (!Bitmap || Bitmap->Empty()) return false;
    // Declared outside the if, because Bitmap may point to it until the conversion below.
    TBitmap Stretched;
    if (Scaled && QSize(Bitmap->Width(), Bitmap->Height()) != FScaledSize) {
      Stretch(FScaledSize.width(), FScaledSize.height(), sfLanczos3, *Bitmap, Stretched);
      Bitmap = &Stretched;
    }
    *Image = BitmapToQImage(*Bitmap);
    return !Image->isNull();
  } catch (const std::exception& E) {
    // QImageReader only says that it could not read; the reason goes to the log.
    qCWarning(ZuridurArImageIO, "%s", E.what());
    return false;
  }
}

bool TZuridurArImageHandler::supportsOption(ImageOption Option) const { return Option == ScaledSize; }

QVariant TZuridurArImageHandler::option(ImageOption Option) const {
  return Option == ScaledSize ? QVariant(FScaledSize) : QVariant();
}

void TZuridurArImageHandler::setOption(ImageOption Option, const QVariant& Value) {
  // A value that does not convert to a size gives an invalid QSize, which turns scaling off.
  if (Option == ScaledSize) FScaledSize = Value.toSize();
}
