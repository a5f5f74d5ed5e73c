// The picture view: the prepared copy of the picture on black, stretched
// over the whole widget or, with proportions kept, letterboxed in its
// middle. A copy made for the widget's size is drawn as it is; another one
// (while the right one is being prepared after a resize) is scaled once.
#pragma once

#include <QImage>
#include <QWidget>

class TImageView : public QWidget {
  Q_OBJECT
public:
  explicit TImageView(QWidget* Parent = nullptr);

  // Picture is a copy of a picture of Original size.
  void SetPicture(const QImage& Picture, QSize Original);
  void SetKeepProportions(bool Keep);
  // The copy shown last; null until one is shown.
  const QImage& Picture() const { return FPicture; }
  // The widget's size in device pixels: the area copies are made for.
  QSize DeviceSize() const;

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  QImage FPicture;
  QSize FOriginal;
  bool FKeepProportions = false;
  // FPicture scaled to a size it was not made for, kept for the repaints.
  QImage FScaled;
};
