// Colour management: the colour schemes of stored samples.
#pragma once

enum TColorScheme {
  csUnknown,
  csIndexed,  // palette indices
  csG,        // grey
  csGA,       // grey and alpha
  csRGB,
  csRGBA,
  csBGR,      // blue, green, red order
  csBGRA,
  csCMY,
  csCMYK,
  csCIELab,
  csYCbCr,
  csPhotoYCC
};
