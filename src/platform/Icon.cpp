#include "platform/Icon.h"

#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TIcon)

void TIcon::LoadFromStream(TStream&) { throw EInvalidGraphic(Format(gesUnsupportedImage, {"ICO"})); }
