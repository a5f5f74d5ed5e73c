#include "ImageView.h"

#include <QPainter>

#include "BitmapImage.h"
#include "platform/Picture.h"

TImageView::TImageView(QWidget* Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageView::LoadFromFile(const std::string& FileName) {
  TPicture Loaded;
  Loaded.LoadFromFile(FileName);
  const TBitmap* Bitmap = Loaded.Bitmap();
  QImage Converted = Bitmap ? BitmapToQImage(*Bitmap) : QImage();
  FPicture = std::move(Converted);
  FStretched = QImage();
  update();
}

void TImageView::paintEvent(QPaintEvent*) {
  const qreal Ratio = devicePixelRatioF();
  const QSize Target = (QSizeF(size()) * Ratio).toSize();
  if (!FPicture.isNull() && FStretched.size() != Target) {
    FStretched = QImage(Target, QImage::Format_RGB32);
    FStretched.fill(Qt::black);
    QPainter Composer(&FStretched);
    Composer.drawImage(FStretched.rect(),
                       FPicture.scaled(Target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    FStretched.setDevicePixelRatio(Ratio);
  }
  QPainter Painter(this);
  if (FPicture.isNull())
    Painter.fillRect(rect(), Qt::black);
  else
    Painter.drawImage(0, 0, FStretched);
}
