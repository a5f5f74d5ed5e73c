// Windows bitmap files.
#include "platform/Graphics.h"

#include "GraphicStrings.h"

void TBitmap::LoadFromStream(TStream&) { throw EInvalidGraphic(Format(gesUnsupportedImage, {"BMP"})); }

void TBitmap::SaveToStream(TStream&) { throw EInvalidGraphic(Format(gesUnsupportedImage, {"BMP"})); }
