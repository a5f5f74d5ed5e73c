// The Qt image-format plugin: every Qt program reads our formats through
// QImageReader, by suffix and by content.
#pragma once

#include <QImageIOPlugin>

class TZuridurArImagePlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "zuridurar.json")

public:
  explicit TZuridurArImagePlugin(QObject* Parent = nullptr);
  Capabilities capabilities(QIODevice* Device, const QByteArray& Format) const override;
  QImageIOHandler* create(QIODevice* Device, const QByteArray& Format = QByteArray()) const override;
};
