// Reader of Alias/Wavefront run-length files (.rla, .rpf):
//   channel format "rgb": red, green and blue channels, and the first matte
//   channel as alpha when there is one (auxiliary channels are not read);
//   1 to 16 bits per channel, each channel row run-length coded on its own
//   (channels of more than 8 bits as one run of their high bytes followed
//   by one of their low bytes), reduced to 8 bits as x * 255 div (2^bits - 1);
//   the active window's rows, stored from the bottom up when its bottom lies
//   below its top, each found through the table of scanline offsets, which
//   count from where the file starts in the stream;
//   the header's gamma, a text with a point as the decimal separator,
//   applied against a display gamma of 2.2 when it is above 0 and not 1.
// Other channel formats ("xyz") and 32-bit floating-point channels are
// refused with a message. Channel rows that end early leave the rest of
// their row zero; scanlines outside the file are refused.
#pragma once

#include <cstdint>
#include <vector>

#include "ZuridurAr/ZuridurAr.h"

class TRLAGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TRLAGraphic, TZuridurArGraphic)
public:
  TRLAGraphic();
  // Reads the 740-byte header at the stream's position and leaves the
  // stream behind it. False when the active window is empty.
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;

protected:
  void LoadImage(TStream& Stream) override;
};
