/*
 * Keeps a process-wide table of picture classes by extension and loads files through the class it
 * picks. ClassForFile looks up the extension, then lets the content probes overrule it;
 * LoadFromFile creates that class and runs it.
 */
#include "platform/Picture.h"

#include <algorithm>

namespace {
std::vector<TPicture::TFileFormat>& Formats() {
  // Constructed on first use, so a registration made from another file's static initialiser finds
  // the table ready.
  static std::vector<TPicture::TFileFormat> List;
  return List;
}
}  // namespace

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  TGraphicClass GraphicClass) {
  Formats().push_back({LowerCase(Extension), Description, GraphicClass});
}

void TPicture::UnregisterGraphicClass(TGraphicClass GraphicClass) {
  std::erase_if(Formats(), [&](const TFileFormat& F) { return F.GraphicClass == GraphicClass; });
}

std::vector<TPicture::TFileFormat> TPicture::FileFormats() { return Formats(); }

TGraphicClass TPicture::FindExtension(const std::string& Extension) {
  const auto& List = Formats();
  // Searching from the back lets the latest registration of an extension win; FindContent goes
  // from the front instead.
  auto It = std::find_if(List.rbegin(), List.rend(),
                         [&](const TFileFormat& F) { return SameText(F.Extension, Extension); });
  return It == List.rend() ? nullptr : It->GraphicClass;
}

TGraphicClass TPicture::FindContent(TStream& Stream) {
  for (const TFileFormat& F : Formats())
    if (F.GraphicClass->CanLoadStream && F.GraphicClass->CanLoadStream(Stream)) return F.GraphicClass;
  return nullptr;
}

namespace {
std::string ExtensionOf(const std::string& FileName) {
  std::string Extension = ExtractFileExt(FileName);
  // The table holds extensions without the dot: ".tga" becomes "tga".
  if (!Extension.empty()) Extension.erase(0, 1);
  return Extension;
}
}  // namespace

TGraphicClass TPicture::ClassForFile(const std::string& FileName) {
  TGraphicClass Class = FindExtension(ExtensionOf(FileName));
  if (!Class || !Class->CanLoadStream) return Class;
  TFileStream Stream(FileName, fmOpenRead);
  if (Class->CanLoadStream(Stream)) return Class;
  // Probes the stream already read by Class, so each probe has to put the position back.
  TGraphicClass ByContent = FindContent(Stream);
  // Nothing recognises it: the extension's class gives its own message.
  return ByContent ? ByContent : Class;
}

void TPicture::LoadFromFile(const std::string& FileName) {
  TGraphicClass Class = ClassForFile(FileName);
  if (!Class)
    throw EInvalidGraphic(Format("Extension de fichier image inconnue (.%s)", {ExtensionOf(FileName)}));
  std::unique_ptr<TGraphic> NewGraphic = Class->Create();
  NewGraphic->OnProgress = OnProgress;
  NewGraphic->LoadFromFile(FileName);
  // Reached only when loading succeeded; an exception before it frees the new graphic and keeps
  // the old one.
  FGraphic = std::move(NewGraphic);
}
