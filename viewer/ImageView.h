// The picture view: the loaded picture stretched over the whole widget,
// smoothly and without keeping its proportions, on black.
#pragma once

#include <QImage>
#include <QWidget>
#include <string>

class TImageView : public QWidget {
  Q_OBJECT
public:
  explicit TImageView(QWidget* Parent = nullptr);

  // Loads FileName through the picture loader, which picks the class by the
  // extension. Any failure raises and keeps the previous picture.
  void LoadFromFile(const std::string& FileName);
  // The picture as loaded, before stretching; null until a load succeeds.
  const QImage& Picture() const { return FPicture; }

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  QImage FPicture;
  // FPicture stretched to the widget's size in device pixels and laid over
  // black, so that repaints only copy it; remade when the size changes.
  QImage FStretched;
};
