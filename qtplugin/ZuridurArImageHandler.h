// Reads one picture from a Qt device through the library.
#pragma once

#include <QImageIOHandler>

#include "platform/Graphics.h"

// Formats Qt reads well itself (PNG, JPEG, BMP, ICO, portable maps): ours
// would only shadow them.
bool LeftToQt(TGraphicClass Class);

// The library class that reads Device's data, named Suffix ("pcx", "" when
// unknown): the suffix's class when it recognises the data (or probes
// nothing), else the class that recognises them, as the picture loader
// chooses for files. Null when nothing of ours reads them or when they are
// left to Qt. Leaves the device where it stood.
TGraphicClass ZuridurArClassFor(QIODevice& Device, const QByteArray& Suffix);

// A scaled size set before reading picks the best fitting of the sizes a
// picture can be made at (Photo-CD resolutions, metafiles), which is then
// stretched to exactly that size through Lanczos 3.
class TZuridurArImageHandler : public QImageIOHandler {
public:
  bool canRead() const override;
  bool read(QImage* Image) override;
  bool supportsOption(ImageOption Option) const override;
  QVariant option(ImageOption Option) const override;
  void setOption(ImageOption Option, const QVariant& Value) override;

private:
  QSize FScaledSize;
};
