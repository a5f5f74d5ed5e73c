// Loading pictures from bytes in the tests of the platform's picture classes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphics.h"

using Bytes = std::vector<std::uint8_t>;

inline void LoadBytes(TGraphic& Graphic, const Bytes& Data) {
  TMemoryStream S(Data);
  Graphic.LoadFromStream(S);
}

// What T's content probe says of Data. A probe must leave the stream where
// it found it, for the next class to probe.
template <class T>
bool Recognises(const Bytes& Data) {
  TMemoryStream S(Data);
  const bool Answer = T::CanLoad(S);
  EXPECT_EQ(S.Position(), 0) << "the probe moved the stream";
  return Answer;
}

// The message a load of Data by a new T fails with, or "loaded".
template <class T>
std::string LoadError(const Bytes& Data) {
  T Graphic;
  try {
    LoadBytes(Graphic, Data);
  } catch (const EInvalidGraphic& E) {
    return E.Message();
  }
  return "loaded";
}

// Loads Data into Graphic and gives the message of the failure (of any
// library exception), or "" when it loads; Graphic keeps what it read.
inline std::string LoadMessage(TGraphic& Graphic, const Bytes& Data) {
  try {
    LoadBytes(Graphic, Data);
  } catch (const Exception& E) {
    return E.what();
  }
  return "";
}

// The refusal of a picture of Width x Height that the data of a FormatName
// file cannot fill.
inline std::string TooShort(const char* FormatName, std::int64_t Width, std::int64_t Height) {
  return Format("Ne peux pas charger l'image. Les données du fichier %s ne peuvent pas remplir une image de %d x %d pixels.",
                {FormatName, Width, Height});
}

// The first Count bytes of row Y as stored.
inline Bytes RowBytes(const TBitmap& B, int Y, std::size_t Count) {
  const std::uint8_t* Row = B.ScanLine(Y);
  return Bytes(Row, Row + Count);
}

// Red, green, blue and alpha of one pixel as ReadRGBA gives them.
inline std::vector<unsigned> RGBA(const TBitmap& B, int X, int Y) {
  std::vector<std::uint8_t> Row(4 * std::size_t(B.Width()));
  B.ReadRGBA(Y, Row.data());
  return {Row[4 * X], Row[4 * X + 1], Row[4 * X + 2], Row[4 * X + 3]};
}
