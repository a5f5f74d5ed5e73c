#include "platform/Metafile.h"

#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TMetafile)

void TMetafile::LoadFromStream(TStream&) { throw EInvalidGraphic(Format(gesUnsupportedImage, {"WMF/EMF"})); }

void TMetafile::SaveToStream(TStream&) { throw EInvalidGraphic(Format(gesUnsupportedImage, {"WMF/EMF"})); }
