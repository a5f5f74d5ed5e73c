// Reader of Photoshop documents (psd, pdd) and large documents (psb, format
// version 2: 8-byte length of the layer block, 4-byte row byte counts). It
// reads the merged picture stored after the layers, which are skipped with
// the image resources:
//   bitmap (1 bit, 1 is black), grey and duotone (shown as grey) of 1, 8 and
//     16 bits, indexed of 8 bits with its palette from the colour mode data
//     (the first 256 entries);
//   RGB and multichannel of 8 and 16 bits from their first three planes, or
//     four with alpha; CMYK (inverted as stored) and CIE L*a*b* of 8 and 16
//     bits from their first four and three planes;
//   channels stored raw, PackBits-packed with their table of row byte
//     counts, or deflated with or without horizontal prediction;
//   16-bit samples become 8 bits as value x 255 div 65535.
// One-channel modes show their first channel whatever follows it. 32-bit
// floating-point documents and unknown colour modes (5, 6, 10 and above)
// are refused. Rows are read as they are converted: the planes of a row are
// fetched where each lies in the file, or inflated side by side from copies
// of the inflater made where each plane starts, so no plane is ever held
// whole.
#pragma once

#include "ZuridurAr/ZuridurAr.h"

class TPSDGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPSDGraphic, TZuridurArGraphic)
public:
  TPSDGraphic();
  // The header, the three blocks after it and the compression word; false
  // unless the signature is "8BPS" exactly. The stream is left at the start
  // of the image data.
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;

protected:
  void LoadImage(TStream& Stream) override;
};
