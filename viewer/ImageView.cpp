/*
 * Paints the current picture centred on black, rescaling it only when its size differs from the
 * one needed and keeping that result for later repaints.
 */
#include "ImageView.h"

#include <QPainter>

#include "PictureLoader.h"

// Qt no longer clears the background, so paintEvent must cover the whole widget itself.
TImageView::TImageView(QWidget* Parent) : QWidget(Parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TImageView::SetPicture(const QImage& Picture, QSize Original) {
  FPicture = Picture;
  FOriginal = Original;
  // paintEvent checks the scaled copy by size alone; one left from the previous picture could be
  // drawn in place of the new one.
  FScaled = QImage();
  update();
}

void TImageView::SetKeepProportions(bool Keep) {
  FKeepProportions = Keep;
  FScaled = QImage();
  update();
}

QSize TImageView::DeviceSize() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

void TImageView::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.fillRect(rect(), Qt::black);
  if (FPicture.isNull()) return;
  const qreal Ratio = devicePixelRatioF();
  const QSize Area = DeviceSize();
  const QSize Size = FittedSize(FOriginal, Area, FKeepProportions);
  const QImage* Drawn = &FPicture;
  if (FPicture.size() != Size) {
    if (FScaled.size() != Size) FScaled = FPicture.scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Drawn = &FScaled;
  }
  // Device pixels onto device pixels: the painter works in logical ones.
  Painter.scale(1 / Ratio, 1 / Ratio);
  Painter.drawImage(QPoint((Area.width() - Size.width()) / 2, (Area.height() - Size.height()) / 2), *Drawn);
}
