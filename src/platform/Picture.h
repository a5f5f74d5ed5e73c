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

  // Creates the class registered for the file's extension and loads the file
  // with it. An unknown extension raises EInvalidGraphic; any failure leaves
  // the previous graphic in place.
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
