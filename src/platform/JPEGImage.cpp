#include "platform/JPEGImage.h"

#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TJPEGImage)

void TJPEGImage::LoadFromStream(TStream&) { throw EInvalidGraphic(Format(gesUnsupportedImage, {"JPEG"})); }
