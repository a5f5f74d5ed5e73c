#include "ZuridurArImagePlugin.h"

#include "ZuridurAr/FileFormatList.h"
#include "ZuridurArImageHandler.h"

namespace {
// The registry lives as long as the plugin is loaded; this copy of the
// library is private to the plugin, whatever the host program links.
void StartLibrary() { static TZuridurArLibrary Library; }
}  // namespace

TZuridurArImagePlugin::TZuridurArImagePlugin(QObject* Parent) : QImageIOPlugin(Parent) { StartLibrary(); }

QImageIOPlugin::Capabilities TZuridurArImagePlugin::capabilities(QIODevice* Device, const QByteArray& Format) const {
  const QByteArray Suffix = Format.toLower();
  // A format named without data: ours when the registry knows it and Qt does not read it.
  if (!Device || !Device->isOpen()) {
    if (Suffix.isEmpty()) return {};
    TGraphicClass Class = FileFormatList->GraphicFromExtension(Suffix.toStdString());
    return Class && !LeftToQt(Class) ? CanRead : Capabilities();
  }
  return ZuridurArClassFor(*Device, Suffix) ? CanRead : Capabilities();
}

QImageIOHandler* TZuridurArImagePlugin::create(QIODevice* Device, const QByteArray& Format) const {
  auto* Handler = new TZuridurArImageHandler;
  Handler->setDevice(Device);
  Handler->setFormat(Format);
  return Handler;
}
