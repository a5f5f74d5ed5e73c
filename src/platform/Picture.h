// The picture loader: which picture class reads which file extension, and a
// picture that loads a file through the class registered for its extension.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"

class TPicture {
public:
  struct TFileFormat {
    std::string Extension;  // lower case, without dot
    std::string Description;
    TGraphicClass GraphicClass;
  };

  // Class-wide table. A later registration of an extension takes precedence
  // over an earlier one.
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 TGraphicClass GraphicClass);
  // Drops every extension of GraphicClass.
  static void UnregisterGraphicClass(TGraphicClass GraphicClass);
  static std::vector<TFileFormat> FileFormats();
  // The class for an extension (without dot, any case), or null.
  static TGraphicClass FindExtension(const std::string& Extension);

  // The first registered class whose probe recognises the stream's content
  // (classes without a probe are not asked), or null. The position is
  // unchanged.
  static TGraphicClass FindContent(TStream& Stream);
  // The class that loads FileName: the one registered for its extension,
  // unless that class probes content and refuses the file's while another
  // registered class recognises it (a picture saved under the wrong
  // extension). Null for an unknown extension; a file that cannot be opened
  // raises EFOpenError.
  static TGraphicClass ClassForFile(const std::string& FileName);

  // Creates ClassForFile's class and loads the file with it. An unknown
  // extension raises EInvalidGraphic; any failure leaves the previous
  // graphic in place.
  void LoadFromFile(const std::string& FileName);

  TGraphic* Graphic() const { return FGraphic.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> Graphic) { FGraphic = std::move(Graphic); }
  // The graphic as a bitmap (every picture class here is one), or null.
  TBitmap* Bitmap() const { return dynamic_cast<TBitmap*>(FGraphic.get()); }

  // Passed to every graphic this picture loads.
  TProgressEvent OnProgress;

private:
  std::unique_ptr<TGraphic> FGraphic;
};
