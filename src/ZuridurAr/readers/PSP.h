// Reader of Paint Shop Pro files, file format versions 3 and later
// (extensions psp, pspimage, tub). Read:
//   the general image attributes: size, resolution (per centimetre turned
//     into per inch), compression, bit depth, greyscale flag;
//   1-, 4- and 8-bit indexed pictures with their palette block (at most 256
//     entries kept; indices beyond the palette are black), 8-bit grey and
//     24-bit pictures;
//   channels stored plain, run-length packed or deflated (JPEG and unknown
//     compressions are refused);
//   the full composite image of the composite image bank (later versions),
//     when it is not stored as JPEG: it is what the program showed;
//   otherwise the visible raster layers of the layer start block, drawn
//     bottom first at their place with their opacity and transparency mask,
//     in the normal blend mode (other blend modes are drawn as normal).
//     An indexed picture shows its first visible raster layer.
// Not read: thumbnails, JPEG composites, vector, adjustment, group and mask
// layers, layer masks, selections and alpha channels.
//
// A single opaque layer covering the picture keeps the file's depth (1, 4,
// 8 or 24 bits); layered pictures become 32-bit BGRA, with alpha defined
// where some pixel is not opaque.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPSPGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPSPGraphic, TZuridurArGraphic)
public:
  TPSPGraphic();
  // Reads the 36-byte header and the general image attributes; false when
  // the signature is not Paint Shop Pro's or the version is below 3.
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;

protected:
  void LoadImage(TStream& Stream) override;
};
