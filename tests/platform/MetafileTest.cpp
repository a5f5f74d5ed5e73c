#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureFiles.h"
#include "platform/ByteOrder.h"
#include "platform/Metafile.h"
#include "platform/MetafileCheck.h"

namespace {

const std::string BadWMF = "Ne peux pas charger l'image. Format de fichier WMF invalide ou inattendue.";
const std::string BadEMF = "Ne peux pas charger l'image. Format de fichier EMF invalide ou inattendue.";

void PutInt16(Bytes& Out, int Value) { PutUInt16LE(Out, static_cast<std::uint16_t>(Value)); }
void PutInt32(Bytes& Out, std::int64_t Value) { PutUInt32LE(Out, static_cast<std::uint32_t>(Value)); }

// A WMF record: size in words, function, 16-bit parameters.
Bytes WMFRecord(std::uint16_t Function, std::vector<int> Parameters) {
  Bytes Out;
  PutInt32(Out, 3 + std::int64_t(Parameters.size()));
  PutUInt16LE(Out, Function);
  for (int P : Parameters) PutInt16(Out, P);
  return Out;
}

// A window of 200 x 100 units, solid rectangles without a pen: red on the
// left, blue on the right, a transparent gap between them. (libwmf maps
// what is drawn, not the window, onto the picture: both reach the edges.)
std::vector<Bytes> WMFDrawing(bool WindowExtent) {
  std::vector<Bytes> Records = {WMFRecord(0x020B, {0, 0})};  // SetWindowOrg
  if (WindowExtent) Records.push_back(WMFRecord(0x020C, {100, 200}));  // SetWindowExt: y, x
  for (Bytes& R : std::vector<Bytes>{WMFRecord(0x02FA, {5, 0, 0, 0, 0}),    // CreatePenIndirect: PS_NULL
                                     WMFRecord(0x012D, {0}),                // SelectObject
                                     WMFRecord(0x02FC, {0, 0x00FF, 0, 0}),  // CreateBrushIndirect: solid red
                                     WMFRecord(0x012D, {1}),
                                     WMFRecord(0x041B, {100, 80, 0, 0}),  // Rectangle: bottom, right, top, left
                                     WMFRecord(0x02FC, {0, 0, 0x00FF, 0}),  // solid blue
                                     WMFRecord(0x012D, {2}),
                                     WMFRecord(0x041B, {100, 200, 0, 120}),
                                     WMFRecord(0x0000, {})})               // end
    Records.push_back(std::move(R));
  return Records;
}

struct TWMFOptions {
  bool Placeable = true;
  bool WindowExtent = true;
  int Left = 0, Top = 0, Right = 200, Bottom = 100, Inch = 96;
  std::uint32_t MaxRecordWords = 0;  // 0: the largest record's
  std::size_t DropRecords = 0;       // from the end
  Bytes Extra;                       // a record drawn last
};

Bytes WMF(const TWMFOptions& O = {}) {
  std::vector<Bytes> Records = WMFDrawing(O.WindowExtent);
  if (!O.Extra.empty()) Records.insert(Records.end() - 1, O.Extra);
  Records.resize(Records.size() - O.DropRecords);
  std::uint32_t Largest = 0, Words = 9;
  for (const Bytes& R : Records) {
    Largest = std::max<std::uint32_t>(Largest, static_cast<std::uint32_t>(R.size() / 2));
    Words += static_cast<std::uint32_t>(R.size() / 2);
  }
  Bytes Out;
  if (O.Placeable) {
    PutUInt32LE(Out, 0x9AC6CDD7);
    PutUInt16LE(Out, 0);
    for (int V : {O.Left, O.Top, O.Right, O.Bottom}) PutInt16(Out, V);
    PutUInt16LE(Out, static_cast<std::uint16_t>(O.Inch));
    PutUInt32LE(Out, 0);
    PutUInt16LE(Out, 0);  // checksum, not checked
  }
  for (int V : {1, 9, 0x0300}) PutUInt16LE(Out, static_cast<std::uint16_t>(V));
  PutUInt32LE(Out, Words);
  PutUInt16LE(Out, 3);
  PutUInt32LE(Out, O.MaxRecordWords ? O.MaxRecordWords : Largest);
  PutUInt16LE(Out, 0);
  for (const Bytes& R : Records) Out.insert(Out.end(), R.begin(), R.end());
  return Out;
}

// A 24-bit bitmap of Width x Height whose pixels take PixelBytes bytes.
Bytes DIB(int Width, int Height, std::size_t PixelBytes) {
  Bytes Out;
  for (std::int64_t V : {40, Width, Height}) PutInt32(Out, V);
  PutUInt16LE(Out, 1);
  PutUInt16LE(Out, 24);
  for (int I = 0; I < 6; ++I) PutInt32(Out, 0);
  Out.resize(Out.size() + PixelBytes, 0x80);
  return Out;
}

// StretchDIB of Bitmap over the window: parameters last to first.
Bytes WMFStretchDIB(const Bytes& Bitmap) {
  Bytes Out;
  PutInt32(Out, 3 + 11 + std::int64_t(Bitmap.size() + 1) / 2);
  PutUInt16LE(Out, 0x0F43);
  PutUInt32LE(Out, 0x00CC0020);  // SRCCOPY
  for (int V : {0, 2, 2, 0, 0, 100, 200, 0, 0}) PutInt16(Out, V);
  Out.insert(Out.end(), Bitmap.begin(), Bitmap.end());
  if (Out.size() % 2) Out.push_back(0);
  return Out;
}

Bytes EMFRecord(std::uint32_t Type, std::vector<std::int64_t> Values) {
  Bytes Out;
  PutUInt32LE(Out, Type);
  PutInt32(Out, 8 + 4 * std::int64_t(Values.size()));
  for (std::int64_t V : Values) PutInt32(Out, V);
  return Out;
}

// The same drawing: a 200 x 100 window mapped on the frame.
struct TEMFOptions {
  int FrameRight = 5291, FrameBottom = 2646;  // 0.01 mm: 200 x 100 pixels at 96 per inch
  std::int64_t FileBytes = -1;                // -1: the true size
  bool End = true;
  Bytes Extra;                                // a record drawn last
};

Bytes EMF(const TEMFOptions& O = {}) {
  std::vector<Bytes> Records = {
      EMFRecord(17, {8}),                        // SetMapMode MM_ANISOTROPIC
      EMFRecord(9, {200, 100}),                  // SetWindowExtEx
      EMFRecord(11, {200, 100}),                 // SetViewportExtEx
      EMFRecord(37, {0x80000008}),               // SelectObject NULL_PEN
      EMFRecord(39, {1, 0, 0x0000FF, 0}),        // CreateBrushIndirect: index 1, solid red
      EMFRecord(37, {1}),
      EMFRecord(43, {0, 0, 80, 100}),            // Rectangle
      EMFRecord(39, {2, 0, 0xFF0000, 0}),        // solid blue
      EMFRecord(37, {2}),
      EMFRecord(43, {120, 0, 200, 100}),
  };
  if (!O.Extra.empty()) Records.push_back(O.Extra);
  if (O.End) Records.push_back(EMFRecord(14, {0, 0, 20}));
  std::int64_t Size = 88;
  for (const Bytes& R : Records) Size += static_cast<std::int64_t>(R.size());
  Bytes Out;
  PutUInt32LE(Out, 1);
  PutUInt32LE(Out, 88);
  for (std::int64_t V : {0, 0, 199, 99, 0, 0, O.FrameRight, O.FrameBottom}) PutInt32(Out, V);
  PutUInt32LE(Out, 0x464D4520);
  PutUInt32LE(Out, 0x10000);
  PutInt32(Out, O.FileBytes < 0 ? Size : O.FileBytes);
  PutInt32(Out, std::int64_t(Records.size()) + 1);
  PutUInt16LE(Out, 3);
  PutUInt16LE(Out, 0);
  for (std::int64_t V : {0, 0, 0, 1024, 768, 270, 203}) PutInt32(Out, V);
  for (const Bytes& R : Records) Out.insert(Out.end(), R.begin(), R.end());
  return Out;
}

TEST(Metafile, NaturalSizeFromTheHeader) {
  struct TCase {
    const char* Name;
    Bytes Data;
    TSize Size;
  } Cases[] = {
      {"placeable, 96 units per inch", WMF(), {200, 100}},
      {"placeable, 1440 units per inch", WMF({.Right = 1440, .Bottom = 720, .Inch = 1440}), {96, 48}},
      {"placeable, box given right to left", WMF({.Left = 200, .Top = 100, .Right = 0, .Bottom = 0}), {200, 100}},
      {"plain: the window extent in twips", WMF({.Placeable = false}), {13, 7}},
      {"EMF: the frame in 0.01 mm", EMF(), {200, 100}},
      {"EMF: a frame of one inch", EMF({.FrameRight = 2540, .FrameBottom = 1270}), {96, 48}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMetafileInfo Info = CheckMetafile(C.Data);
    EXPECT_EQ(Info.NaturalSize, C.Size);
    TMetafile Picture;
    EXPECT_EQ(LoadMessage(Picture, C.Data), "");
    EXPECT_EQ(Picture.Width(), C.Size.cx);
    EXPECT_EQ(Picture.Height(), C.Size.cy);
  }
}

TEST(Metafile, DrawnSizeKeepsTheAspectInsideThePreferredBox) {
  struct TCase {
    TSize Natural, Preferred, Drawn;
  } Cases[] = {
      {{200, 100}, {0, 0}, {200, 100}},       // natural size
      {{200, 100}, {400, 400}, {400, 200}},   // larger, width bound
      {{200, 100}, {1000, 150}, {300, 150}},  // height bound
      {{200, 100}, {50, 0}, {50, 25}},        // one side given
      {{200, 100}, {0, 10}, {20, 10}},
      {{1000, 1}, {10, 10}, {10, 1}},         // never below 1
      {{100000, 10}, {0, 0}, {MaxMetafileSide, 3}},  // the rasteriser's largest side
  };
  for (const TCase& C : Cases) EXPECT_EQ(MetafileDrawnSize(C.Natural, C.Preferred), C.Drawn);
}

TEST(Metafile, DrawsAtThePreferredSizeWithAlpha) {
  for (const Bytes& Data : {WMF(), EMF()}) {
    TMetafile Picture;
    Picture.SetPreferredSize({400, 400});
    ASSERT_EQ(LoadMessage(Picture, Data), "");
    ASSERT_EQ(Picture.Width(), 400);
    ASSERT_EQ(Picture.Height(), 200);
    EXPECT_EQ(Picture.PixelFormat(), pf32bit);
    EXPECT_EQ(Picture.AlphaFormat(), afDefined);
    // Colours the right way round and opaque, the gap untouched and transparent.
    EXPECT_EQ(RGBA(Picture, 80, 100), (std::vector<unsigned>{255, 0, 0, 255}));
    EXPECT_EQ(RGBA(Picture, 320, 100), (std::vector<unsigned>{0, 0, 255, 255}));
    EXPECT_EQ(RGBA(Picture, 200, 100), (std::vector<unsigned>{0, 0, 0, 0}));
  }
}

// StretchDIBits of Bitmap (header of 40 bytes, then the pixels) at the
// window's origin; HeaderBytes and BitsBytes as the record declares them.
Bytes EMFStretchDIBits(const Bytes& Bitmap, std::int64_t HeaderBytes, std::int64_t BitsBytes) {
  const std::int64_t Fixed = 80;
  std::vector<std::int64_t> Values = {0, 0, 200, 100, 0, 0, 0, 0, 2, 2, Fixed, HeaderBytes, Fixed + 40, BitsBytes,
                                      0, 0x00CC0020, 200, 100};
  Bytes Out = EMFRecord(81, Values);
  Out.insert(Out.end(), Bitmap.begin(), Bitmap.end());
  while (Out.size() % 4) Out.push_back(0);
  Bytes Size;
  PutInt32(Size, std::int64_t(Out.size()));
  std::copy(Size.begin(), Size.end(), Out.begin() + 4);
  return Out;
}

TEST(Metafile, BitmapsInsideRecordsMustFitTheirRecords) {
  struct TCase {
    const char* Name;
    Bytes Data;
    std::string Message;
  } Cases[] = {
      {"WMF bitmap that fits", WMF({.Extra = WMFStretchDIB(DIB(2, 2, 16))}), ""},
      {"WMF bitmap claiming more rows than it holds", WMF({.Extra = WMFStretchDIB(DIB(2, 2000, 16))}), BadWMF},
      {"WMF bitmap header longer than the record", WMF({.Extra = WMFStretchDIB(Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}), BadWMF},
      {"EMF bitmap that fits", EMF({.Extra = EMFStretchDIBits(DIB(2, 2, 16), 40, 16)}), ""},
      {"EMF bitmap claiming more rows than it holds", EMF({.Extra = EMFStretchDIBits(DIB(2, 2000, 16), 40, 16)}), BadEMF},
      {"EMF bitmap pixels beyond the record", EMF({.Extra = EMFStretchDIBits(DIB(2, 2, 16), 40, 0x7FFFFFF0)}), BadEMF},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMetafile Picture;
    EXPECT_EQ(LoadMessage(Picture, C.Data), C.Message);
  }
}

TEST(Metafile, DamagedFilesAreRefusedBeforeTheLibrariesSeeThem) {
  Bytes PastEnd = WMF();
  const std::size_t FirstRecord = 22 + 18;
  PastEnd[FirstRecord] = 0xFF, PastEnd[FirstRecord + 1] = 0x7F;  // the first record's size
  Bytes TooShortRecord = WMF();
  TooShortRecord[FirstRecord] = 2;
  Bytes NotAHeader = WMF();
  NotAHeader[22 + 2] = 10;  // header words
  Bytes EMFRecordPastEnd = EMF();
  EMFRecordPastEnd[88 + 4] = 0xF0, EMFRecordPastEnd[88 + 7] = 0x7F;
  Bytes EMFRecordUnaligned = EMF();
  EMFRecordUnaligned[88 + 4] = 13;
  struct TCase {
    const char* Name;
    Bytes Data;
    std::string Message;
  } Cases[] = {
      {"empty", {}, BadWMF},
      {"neither WMF nor EMF", Bytes(64, 'x'), BadWMF},
      {"WMF record past the end", PastEnd, BadWMF},
      {"WMF record shorter than its own head", TooShortRecord, BadWMF},
      {"WMF record longer than the header's largest", WMF({.MaxRecordWords = 3}), BadWMF},
      {"WMF largest record beyond the file", WMF({.MaxRecordWords = 0x10000000}), BadWMF},
      {"WMF without its end record", WMF({.DropRecords = 1}), BadWMF},
      {"WMF header of the wrong size", NotAHeader, BadWMF},
      {"placeable WMF of 0 units per inch", WMF({.Inch = 0}), BadWMF},
      {"placeable WMF of an empty box", WMF({.Right = 0}), BadWMF},
      {"plain WMF without a window extent", WMF({.Placeable = false, .WindowExtent = false}), BadWMF},
      {"EMF counting more bytes than the file", EMF({.FileBytes = 0x7FFFFFF0}), BadEMF},
      {"EMF record past the end", EMFRecordPastEnd, BadEMF},
      {"EMF record of a size not a multiple of 4", EMFRecordUnaligned, BadEMF},
      {"EMF without its end record", EMF({.End = false}), BadEMF},
      {"EMF of an empty frame", EMF({.FrameRight = 0}), BadEMF},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMetafile Picture;
    EXPECT_EQ(LoadMessage(Picture, C.Data), C.Message);
    EXPECT_TRUE(Picture.Empty());
  }
}

TEST(Metafile, EveryCutEndsInTheLibrarysMessage) {
  for (const Bytes& Data : {WMF(), EMF()}) {
    const std::string& Message = Data == WMF() ? BadWMF : BadEMF;
    for (std::size_t Length = 0; Length < Data.size(); ++Length) {
      SCOPED_TRACE(Length);
      const std::string Got = LoadError<TMetafile>(Bytes(Data.begin(), Data.begin() + Length));
      // Short EMF prefixes are no longer recognised as EMF at all.
      EXPECT_TRUE(Got == Message || Got == BadWMF) << Got;
    }
  }
}

TEST(Metafile, PicturesBeyondThePixelLimitAreRefusedBeforeDrawing) {
  const std::int64_t Saved = TBitmap::PixelLimit();
  TBitmap::SetPixelLimit(10000);
  TMetafile Picture;
  const std::string Message = LoadMessage(Picture, WMF());
  TBitmap::SetPixelLimit(Saved);
  EXPECT_EQ(Message, "Image trop grande : 200 x 100 pixels dépassent la limite de 10000 pixels.");
  EXPECT_TRUE(Picture.Empty());
}

}  // namespace
