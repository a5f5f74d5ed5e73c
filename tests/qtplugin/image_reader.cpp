// Drives the image-format plugin the way any Qt program would, for the tests.
//   image_reader read FILE OUT.pam     FILE through QImageReader (by suffix), as RGBA
//   image_reader content FILE OUT.pam  the same from a buffer with no name or format
//   image_reader scaled WxH FILE OUT.pam  FILE read at the scaled size W x H
//   image_reader claims PLUGIN FILE    whether the plugin itself offers to read FILE,
//                                      by suffix and by content
//   image_reader unoffered             registry extensions no Qt reader offers
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QPluginLoader>
#include <cstdio>
#include <iostream>

#include "ZuridurAr/FileFormatList.h"

namespace {

int Fail(const QString& Message) {
  std::cerr << Message.toStdString() << "\n";
  return 1;
}

int Decode(QImageReader& Reader, const QString& Out) {
  QImage Image = Reader.read();
  if (Image.isNull()) return Fail(Reader.errorString());
  Image = Image.convertToFormat(QImage::Format_RGBA8888);
  QFile File(Out);
  if (!File.open(QIODevice::WriteOnly)) return Fail(File.errorString());
  File.write(QStringLiteral("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
                 .arg(Image.width())
                 .arg(Image.height())
                 .toLatin1());
  for (int Y = 0; Y < Image.height(); ++Y)
    File.write(reinterpret_cast<const char*>(Image.constScanLine(Y)), qint64(Image.width()) * 4);
  return 0;
}

int Claims(const QString& PluginFile, const QString& FileName) {
  QPluginLoader Loader(PluginFile);
  auto* Plugin = qobject_cast<QImageIOPlugin*>(Loader.instance());
  if (!Plugin) return Fail(Loader.errorString());
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) return Fail(File.errorString());
  const QByteArray Suffix = QFileInfo(FileName).suffix().toLatin1();
  const bool BySuffix = Plugin->capabilities(nullptr, Suffix) & QImageIOPlugin::CanRead;
  const bool ByContent = Plugin->capabilities(&File, QByteArray()) & QImageIOPlugin::CanRead;
  std::cout << "by-suffix: " << (BySuffix ? "yes" : "no") << "\n"
            << "by-content: " << (ByContent ? "yes" : "no") << "\n"
            << "position: " << File.pos() << "\n";
  return 0;
}

int Unoffered() {
  TZuridurArLibrary Library;
  const QList<QByteArray> Offered = QImageReader::supportedImageFormats();
  std::vector<std::string> Extensions;
  FileFormatList->GetExtensionList(Extensions);
  for (const std::string& E : Extensions)
    if (!Offered.contains(QByteArray::fromStdString(E).toLower())) std::cout << E << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  const QStringList Args = App.arguments().mid(1);
  if (Args.size() == 3 && Args[0] == "read") {
    QImageReader Reader(Args[1]);
    return Decode(Reader, Args[2]);
  }
  if (Args.size() == 4 && Args[0] == "scaled") {
    const QStringList Size = Args[1].split('x');
    QImageReader Reader(Args[2]);
    Reader.setScaledSize(QSize(Size.value(0).toInt(), Size.value(1).toInt()));
    return Decode(Reader, Args[3]);
  }
  if (Args.size() == 3 && Args[0] == "content") {
    QFile File(Args[1]);
    if (!File.open(QIODevice::ReadOnly)) return Fail(File.errorString());
    QBuffer Buffer;
    Buffer.setData(File.readAll());
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer);
    return Decode(Reader, Args[2]);
  }
  if (Args.size() == 3 && Args[0] == "claims") return Claims(Args[1], Args[2]);
  if (Args.size() == 1 && Args[0] == "unoffered") return Unoffered();
  std::cerr << "usage: image_reader read|content FILE OUT.pam | scaled WxH FILE OUT.pam | claims PLUGIN FILE | unoffered\n";
  return 2;
}
