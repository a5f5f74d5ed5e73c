/*
 * Builds small WMF and EMF files byte by byte and checks how the metafile classes measure, refuse
 * and draw them. Record builders make single records, and WMF and EMF join these into whole files
 * whose size fields are computed from the records, so a default file is consistent and a test
 * spoils one thing through the options or by patching a byte. The spoiled files then go through
 * LoadMessage or LoadError, which turn a refusal into its text, or straight to CheckMetafile. Both
 * formats carry the same red and blue drawing, so tests can run one set of expectations over
 * either.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureFiles.h"
#include "platform/ByteOrder.h"
#include "platform/Metafile.h"
#include "platform/MetafileCheck.h"

namespace {

// The tests compare these texts whole, so a change of wording in the library must be repeated
// here. The WMF text is also the one expected for data that is neither format, such as an empty
// file.
const std::string BadWMF = "Ne peux pas charger l'image. Format de fichier WMF invalide ou inattendue.";
const std::string BadEMF = "Ne peux pas charger l'image. Format de fichier EMF invalide ou inattendue.";

// The cast keeps the low 16 bits, so negative values come out in two's complement: -1 is written
// as FF FF.
void PutInt16(Bytes& Out, int Value) { PutUInt16LE(Out, static_cast<std::uint16_t>(Value)); }
void PutInt32(Bytes& Out, std::int64_t Value) { PutUInt32LE(Out, static_cast<std::uint32_t>(Value)); }

// A WMF record: size in words, function, 16-bit parameters.
Bytes WMFRecord(std::uint16_t Function, std::vector<int> Parameters) {
  Bytes Out;
  // The size counts itself (two words) and the function (one word), hence the 3. SetWindowOrg with
  // two parameters is 5 words, or 10 bytes.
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
  // WMF objects have no number of their own: each takes the lowest free slot as it is created. The
  // pen is therefore 0, the red brush 1 and the blue brush 2, which is what the SelectObject
  // records name. Creating another object in between would shift these numbers.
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

// Tests set these by designated initialisers, which must follow the order of declaration, so a
// reordered field breaks the calls that name several.
struct TWMFOptions {
  bool Placeable = true;
  bool WindowExtent = true;
  int Left = 0, Top = 0, Right = 200, Bottom = 100, Inch = 96;
  // Since 0 asks for the computed value, a file declaring a largest record of 0 words cannot be
  // built with this option.
  std::uint32_t MaxRecordWords = 0;  // 0: the largest record's
  std::size_t DropRecords = 0;       // from the end
  std::vector<Bytes> Extra = {};     // records drawn last
};

Bytes WMF(const TWMFOptions& O = {}) {
  std::vector<Bytes> Records = WMFDrawing(O.WindowExtent);
  // The end record must stay last, so the extra records go in just before it.
  Records.insert(Records.end() - 1, O.Extra.begin(), O.Extra.end());
  // Dropping comes after the extras are in and counts from the very end, so DropRecords = 1
  // removes exactly the end record.
  Records.resize(Records.size() - O.DropRecords);
  // Words starts at the 9 words of the standard header; the placeable header is not counted. The
  // default records add 61 words, so the file declares 70, and the largest of them is the pen's 8
  // words.
  std::uint32_t Largest = 0, Words = 9;
  for (const Bytes& R : Records) {
    Largest = std::max<std::uint32_t>(Largest, static_cast<std::uint32_t>(R.size() / 2));
    Words += static_cast<std::uint32_t>(R.size() / 2);
  }
  Bytes Out;
  // This optional header takes 22 bytes (4 + 2 + 8 + 2 + 4 + 2) and the standard one after it 18.
  // Tests that patch bytes rely on both lengths to find the first record at 40.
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
  // The header comes to 40 bytes: three values of 4, two of 2, then six more of 4. Nothing here
  // ties PixelBytes to the dimensions, so a test can make a bitmap that claims more than it holds.
  // An honest 2 x 2 bitmap needs 16 bytes: 6 bytes a row, padded to 8, twice.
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
  // The 11 words are the raster operation (2) and the nine parameters below. The bitmap's bytes
  // are rounded up to whole words: a 56-byte bitmap gives 14 + 28 = 42 words.
  PutInt32(Out, 3 + 11 + std::int64_t(Bitmap.size() + 1) / 2);
  PutUInt16LE(Out, 0x0F43);
  PutUInt32LE(Out, 0x00CC0020);  // SRCCOPY
  for (int V : {0, 2, 2, 0, 0, 100, 200, 0, 0}) PutInt16(Out, V);
  Out.insert(Out.end(), Bitmap.begin(), Bitmap.end());
  // An odd bitmap needs this byte to match the size rounded up above; otherwise the next record
  // would start one byte early.
  if (Out.size() % 2) Out.push_back(0);
  return Out;
}

Bytes EMFRecord(std::uint32_t Type, std::vector<std::int64_t> Values) {
  Bytes Out;
  PutUInt32LE(Out, Type);
  // Unlike in a WMF the size is in bytes and includes the 8 bytes of type and size. With 4 bytes a
  // value it comes out as a multiple of 4, as EMF requires: SetMapMode with one value takes 12.
  PutInt32(Out, 8 + 4 * std::int64_t(Values.size()));
  for (std::int64_t V : Values) PutInt32(Out, V);
  return Out;
}

// The same drawing: a 200 x 100 window mapped on the frame.
struct TEMFOptions {
  // 5291 * 96 / 2540 is 199.97 and 2646 * 96 / 2540 is 100.01, which round to 200 x 100.
  int FrameRight = 5291, FrameBottom = 2646;  // 0.01 mm: 200 x 100 pixels at 96 per inch
  std::int64_t FileBytes = -1;                // -1: the true size
  bool End = true;
  std::vector<Bytes> Extra = {};              // records drawn last
};

Bytes EMF(const TEMFOptions& O = {}) {
  // EMF objects carry their own index, so the SelectObject records name the 1 and 2 given at
  // creation, and the stock pen is marked by the high bit. Colours hold red in the low byte, so
  // 0x0000FF is red and 0xFF0000 blue.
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
  Records.insert(Records.end(), O.Extra.begin(), O.Extra.end());
  // The end record is 20 bytes long, 8 of head and three values, and its last value repeats that
  // length.
  if (O.End) Records.push_back(EMFRecord(14, {0, 0, 20}));
  // The header is itself the first record and takes 88 bytes, so the size starts there and the
  // record count below adds 1.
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
  // The handle count includes index 0, which the format reserves, besides the two brushes.
  PutUInt16LE(Out, 3);
  PutUInt16LE(Out, 0);
  for (std::int64_t V : {0, 0, 0, 1024, 768, 270, 203}) PutInt32(Out, V);
  for (const Bytes& R : Records) Out.insert(Out.end(), R.begin(), R.end());
  return Out;
}

TEST(Metafile, NaturalSizeFromTheHeader) {
  // Sizes are expected in pixels at 96 per inch, rounded to the nearest. 1440 units at 1440 per
  // inch give 96 pixels; a plain file's extent of 200 x 100 twips gives 13.3 x 6.7, so 13 x 7. A
  // box given right to left still yields a positive size.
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
    // With no preferred size set, the loaded picture must come out at the natural size, so the
    // check and the drawing are held to the same numbers.
    TMetafile Picture;
    EXPECT_EQ(LoadMessage(Picture, C.Data), "");
    EXPECT_EQ(Picture.Width(), C.Size.cx);
    EXPECT_EQ(Picture.Height(), C.Size.cy);
  }
}

TEST(Metafile, DrawnSizeKeepsTheAspectInsideThePreferredBoxAndThePixelLimit) {
  // Large enough that the limit never decides in the rows that use it. The shift is done in 64
  // bits because 1 << 40 does not fit an int.
  constexpr std::int64_t Ample = std::int64_t(1) << 40;
  // In the first limited row, 200 x 100 under 10000 pixels scales by the square root of 0.5 to
  // 141.4 x 70.7. 141 x 71 would be 10011 pixels, so 141 x 70 = 9870 is expected. A preferred side
  // of 0 leaves that side unbounded.
  struct TCase {
    TSize Natural, Preferred;
    std::int64_t Limit;
    TSize Drawn;
  } Cases[] = {
      {{200, 100}, {0, 0}, Ample, {200, 100}},       // natural size
      {{200, 100}, {400, 400}, Ample, {400, 200}},   // larger, width bound
      {{200, 100}, {1000, 150}, Ample, {300, 150}},  // height bound
      {{200, 100}, {50, 0}, Ample, {50, 25}},        // one side given
      {{200, 100}, {0, 10}, Ample, {20, 10}},
      {{1000, 1}, {10, 10}, Ample, {10, 1}},         // never below 1
      {{100000, 10}, {0, 0}, Ample, {MaxMetafileSide, 3}},  // the rasteriser's largest side
      // Scaled down to fit the pixel limit: 70.7 rows rounded up would pass it.
      {{200, 100}, {0, 0}, 10000, {141, 70}},
      {{200, 100}, {400, 400}, 20000, {200, 100}},
      {{32767, 16384}, {0, 0}, std::int64_t(1) << 24, {5793, 2896}},
      {{32767, 16384}, {0, 0}, 178956970, {18918, 9459}},  // Pillow's limit
  };
  for (const TCase& C : Cases) {
    const TSize Drawn = MetafileDrawnSize(C.Natural, C.Preferred, C.Limit);
    EXPECT_EQ(Drawn, C.Drawn) << C.Natural.cx << " x " << C.Natural.cy << " in " << C.Limit;
    // One side is widened first so that the product is computed in 64 bits.
    EXPECT_LE(std::int64_t(Drawn.cx) * Drawn.cy, C.Limit);
  }
}

TEST(Metafile, DrawsAtThePreferredSizeWithAlpha) {
  for (const Bytes& Data : {WMF(), EMF()}) {
    TMetafile Picture;
    // The preferred size is set before loading. The 400 x 400 box admits a scale of 2, which gives
    // 400 x 200.
    Picture.SetPreferredSize({400, 400});
    // These are ASSERTs because the pixel reads below make sense only on a loaded picture of the
    // expected size.
    ASSERT_EQ(LoadMessage(Picture, Data), "");
    ASSERT_EQ(Picture.Width(), 400);
    ASSERT_EQ(Picture.Height(), 200);
    EXPECT_EQ(Picture.PixelFormat(), pf32bit);
    EXPECT_EQ(Picture.AlphaFormat(), afDefined);
    // Colours the right way round and opaque, the gap untouched and transparent.
    EXPECT_EQ(RGBA(Picture, 80, 100), (std::vector<unsigned>{255, 0, 0, 255}));
    // At twice the size red covers columns 0 to 160, the gap 160 to 240 and blue 240 to 400. The
    // samples at 80, 200 and 320 are the middles of the bands, away from edges that may be
    // blended.
    EXPECT_EQ(RGBA(Picture, 320, 100), (std::vector<unsigned>{0, 0, 255, 255}));
    EXPECT_EQ(RGBA(Picture, 200, 100), (std::vector<unsigned>{0, 0, 0, 0}));
  }
}

// StretchDIBits of Bitmap (header and colour table, then the pixels) at
// the window's origin; HeaderBytes and BitsBytes as the record declares
// them, the pixels HeaderBytes into the bitmap.
Bytes EMFStretchDIBits(const Bytes& Bitmap, std::int64_t HeaderBytes, std::int64_t BitsBytes) {
  // The bitmap starts after the 8-byte head and 18 values of 4 bytes. The offsets in the record
  // count from its start, so a value added to the list must also change this number.
  const std::int64_t Fixed = 80;
  std::vector<std::int64_t> Values = {0, 0, 200, 100, 0, 0, 0, 0, 2, 2, Fixed, HeaderBytes, Fixed + HeaderBytes, BitsBytes,
                                      0, 0x00CC0020, 200, 100};
  Bytes Out = EMFRecord(81, Values);
  Out.insert(Out.end(), Bitmap.begin(), Bitmap.end());
  while (Out.size() % 4) Out.push_back(0);
  // EMFRecord wrote a size of 80 without knowing of the bitmap, so the size at offset 4 is
  // overwritten once the bitmap and its padding are in. A 56-byte bitmap makes it 136.
  Bytes Size;
  PutInt32(Size, std::int64_t(Out.size()));
  std::copy(Size.begin(), Size.end(), Out.begin() + 4);
  return Out;
}

TEST(Metafile, BitmapsInsideRecordsMustFitTheirRecords) {
  // A bitmap that says it uses Colours colours: its colour table, 4 bytes
  // a colour, lies between its header and its pixels.
  auto WithColours = [](Bytes Bitmap, std::uint32_t Colours) {
    Bytes Count;
    PutUInt32LE(Count, Colours);
    // The count of colours used lies 32 bytes into the 40-byte bitmap header. Bitmap is a copy, so
    // the caller's bytes stay as they were.
    std::copy(Count.begin(), Count.end(), Bitmap.begin() + 32);
    return Bitmap;
  };
  // Sound and unsound cases come in pairs that differ in a single number. Two colours take 8
  // bytes, so a 2 x 2 bitmap needs 24 bytes after its header: with 16, only 8 are left for pixels
  // that need 16. In the EMF cases the table must fit the declared header length, hence 48 against
  // 40.
  struct TCase {
    const char* Name;
    Bytes Data;
    std::string Message;
  } Cases[] = {
      {"WMF bitmap that fits", WMF({.Extra = {WMFStretchDIB(DIB(2, 2, 16))}}), ""},
      {"WMF bitmap claiming more rows than it holds", WMF({.Extra = {WMFStretchDIB(DIB(2, 2000, 16))}}), BadWMF},
      {"WMF bitmap header longer than the record", WMF({.Extra = {WMFStretchDIB(Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}), BadWMF},
      {"EMF bitmap that fits", EMF({.Extra = {EMFStretchDIBits(DIB(2, 2, 16), 40, 16)}}), ""},
      {"EMF bitmap claiming more rows than it holds", EMF({.Extra = {EMFStretchDIBits(DIB(2, 2000, 16), 40, 16)}}), BadEMF},
      {"EMF bitmap pixels beyond the record", EMF({.Extra = {EMFStretchDIBits(DIB(2, 2, 16), 40, 0x7FFFFFF0)}}), BadEMF},
      {"WMF colour table within the record", WMF({.Extra = {WMFStretchDIB(WithColours(DIB(2, 2, 16 + 8), 2))}}), ""},
      {"WMF colour table leaving too little for the pixels",
       WMF({.Extra = {WMFStretchDIB(WithColours(DIB(2, 2, 16), 2))}}), BadWMF},
      {"WMF colour table beyond the record", WMF({.Extra = {WMFStretchDIB(WithColours(DIB(2, 2, 16), 1 << 28))}}),
       BadWMF},
      {"EMF colour table within its header", EMF({.Extra = {EMFStretchDIBits(WithColours(DIB(2, 2, 24), 2), 48, 16)}}),
       ""},
      {"EMF colour table beyond its header", EMF({.Extra = {EMFStretchDIBits(WithColours(DIB(2, 2, 16), 2), 40, 16)}}),
       BadEMF},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMetafile Picture;
    EXPECT_EQ(LoadMessage(Picture, C.Data), C.Message);
  }
}

TEST(Metafile, DamagedFilesAreRefusedBeforeTheLibrariesSeeThem) {
  Bytes PastEnd = WMF();
  // Placeable header plus standard header; it holds only while WMF() writes a placeable file by
  // default.
  const std::size_t FirstRecord = 22 + 18;
  // The little-endian size of 5 words becomes 0x7FFF, or 65534 bytes in a file of 162.
  PastEnd[FirstRecord] = 0xFF, PastEnd[FirstRecord + 1] = 0x7F;  // the first record's size
  Bytes TooShortRecord = WMF();
  // The size and function alone take 3 words. A reader that accepted smaller sizes could step to a
  // place inside the record, or not move at all for 0.
  TooShortRecord[FirstRecord] = 2;
  Bytes NotAHeader = WMF();
  NotAHeader[22 + 2] = 10;  // header words
  Bytes EMFRecordPastEnd = EMF();
  // Only the lowest and highest bytes of the size change, which makes it 0x7F0000F0.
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
    // A refused file must leave no picture behind, besides giving the right message.
    EXPECT_TRUE(Picture.Empty());
  }
}

TEST(Metafile, EveryCutEndsInTheLibrarysMessage) {
  for (const Bytes& Data : {WMF(), EMF()}) {
    const bool IsEMF = Data == EMF();
    // Length stops one short of the whole file, which would load. Even the cut that loses a single
    // byte must be refused.
    for (std::size_t Length = 0; Length < Data.size(); ++Length) {
      SCOPED_TRACE(Length);
      // An EMF is known by its first record's type, even with its header cut.
      const std::string& Message = IsEMF && Length >= 4 ? BadEMF : BadWMF;
      // Each cut gets a new TMetafile, so nothing carries over from the one before. LoadError
      // catches EInvalidGraphic alone, so another kind of exception would escape and fail the
      // test.
      EXPECT_EQ(LoadError<TMetafile>(Bytes(Data.begin(), Data.begin() + Length)), Message);
    }
  }
}

TEST(Metafile, PicturesBeyondThePixelLimitAreDrawnSmaller) {
  // The limit is static and shared with the other tests. It is put back before the first ASSERT,
  // which would leave the function on failure, and LoadMessage turns library exceptions into text
  // so that the restoring line is still reached.
  const std::int64_t Saved = TBitmap::PixelLimit();
  TBitmap::SetPixelLimit(10000);
  TMetafile Picture;
  const std::string Message = LoadMessage(Picture, WMF());
  TBitmap::SetPixelLimit(Saved);
  ASSERT_EQ(Message, "");
  EXPECT_EQ(Picture.NaturalSize(), (TSize{200, 100}));
  ASSERT_EQ(Picture.Width(), 141);
  ASSERT_EQ(Picture.Height(), 70);
  // Column 28 of 141 is unit 40 of 200, the middle of red, and column 112 is unit 159, near the
  // middle of blue.
  EXPECT_EQ(RGBA(Picture, 28, 35), (std::vector<unsigned>{255, 0, 0, 255}));
  EXPECT_EQ(RGBA(Picture, 112, 35), (std::vector<unsigned>{0, 0, 255, 255}));
}

// Records repeated Count times.
std::vector<Bytes> Repeat(const Bytes& Record, std::size_t Count) { return std::vector<Bytes>(Count, Record); }

std::vector<Bytes> Join(std::initializer_list<std::vector<Bytes>> Parts) {
  std::vector<Bytes> Out;
  for (const auto& Part : Parts) Out.insert(Out.end(), Part.begin(), Part.end());
  return Out;
}

// Polygons of Count points in all, each of at most PerPolygon points, every
// point at the origin.
std::vector<Bytes> WMFPolygons(std::size_t Count, std::size_t PerPolygon = 32768) {
  std::vector<Bytes> Out;
  // The last polygon takes what is left, so the points add up to exactly Count, which the tests at
  // the bound rely on. PerPolygon must be above 0, or Left would never fall.
  for (std::size_t Left = Count; Left > 0;) {
    const std::size_t Points = std::min(Left, PerPolygon);
    // One word for the number of points, then an x and a y for each. A full polygon's 32768 is
    // stored as 0x8000.
    std::vector<int> Parameters(1 + 2 * Points, 0);
    Parameters[0] = static_cast<int>(Points);
    Out.push_back(WMFRecord(0x0324, Parameters));
    Left -= Points;
  }
  return Out;
}

std::vector<Bytes> EMFPolygons(std::size_t Count, std::size_t PerPolygon = 1 << 18) {
  std::vector<Bytes> Out;
  for (std::size_t Left = Count; Left > 0;) {
    const std::size_t Points = std::min(Left, PerPolygon);
    // Four values of bounds, then the number of points. Two 16-bit coordinates share one 4-byte
    // value, so the resize adds one value a point.
    std::vector<std::int64_t> Values = {0, 0, 200, 100, std::int64_t(Points)};
    Values.resize(Values.size() + Points, 0);  // Polygon16: a point a value
    Out.push_back(EMFRecord(86, Values));
    Left -= Points;
  }
  return Out;
}

// StretchDIBits of a 1 x 1 bitmap whose pixels are a PNG (compression 5)
// or JPEG (4) stream of Width x Height: the stream's own header only.
Bytes EMFEmbeddedPicture(bool PNG, int Width, int Height) {
  Bytes Out;
  for (std::int64_t V : {40, 1, 1}) PutInt32(Out, V);
  PutUInt16LE(Out, 1);
  PutUInt16LE(Out, 24);
  PutInt32(Out, PNG ? 5 : 4);
  for (int I = 0; I < 5; ++I) PutInt32(Out, 0);
  // Writes the highest byte first, as PNG and JPEG store numbers, unlike the metafile around them.
  // 300 in two bytes gives 0x01, 0x2C.
  auto BigEndian = [&Out](std::uint32_t V, int Bytes) {
    while (Bytes--) Out.push_back(static_cast<std::uint8_t>(V >> (8 * Bytes)));
  };
  if (PNG) {
    Out.insert(Out.end(), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    BigEndian(Width, 4), BigEndian(Height, 4);
  } else {
    // An application segment, then the frame header.
    Out.insert(Out.end(), {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xC0, 0, 17, 8});
    // A JPEG frame header gives the height before the width, the reverse of PNG.
    BigEndian(Height, 2), BigEndian(Width, 2);
  }
  // Zeros stand in for the rest of the stream: the dimensions can be read from it, but it holds no
  // image to decode.
  Out.resize(Out.size() + 16, 0);
  return EMFStretchDIBits(Out, 40, std::int64_t(Out.size()) - 40);
}

TEST(Metafile, WhatWouldCostTheLibrariesFarMoreThanTheFileIsRefusedBeforeDrawing) {
  // The restores use -1, the state saved last. WMF lists a box as bottom, right, top, left and EMF
  // as left, top, right, bottom, so both clips are the same box. The NewClip records end the
  // nesting: the WMF one selects no region, the EMF one copies an empty one over the clip.
  const Bytes WMFSave = WMFRecord(0x001E, {}), WMFRestore = WMFRecord(0x0127, {-1});
  const Bytes WMFClip = WMFRecord(0x0416, {90, 190, 10, 10}), WMFNewClip = WMFRecord(0x012C, {0});
  const Bytes EMFSave = EMFRecord(33, {}), EMFRestore = EMFRecord(34, {-1});
  const Bytes EMFClip = EMFRecord(30, {10, 10, 190, 90}), EMFNewClip = EMFRecord(75, {0, 5});
  // The frame is 200 units wide: drawing may reach 16 frames beyond it.
  const int Reach = 200 + 16 * 200;
  // The smallest height at which a picture 65536 wide passes the limit; one row less still fits. A
  // limit of 178956970 gives 2731, since 65536 * 2730 is 178913280.
  const int Huge = static_cast<int>(TBitmap::PixelLimit() / 65536 + 1);
  Bytes PNGWithoutHeader = EMFEmbeddedPicture(true, 300, 200);
  // Skips the record's head, its 18 values and the bitmap header to reach the first byte of the
  // stream.
  PNGWithoutHeader[8 + 72 + 40] = 0;  // the signature's first byte
  Bytes PolygonPastItsRecord = WMFRecord(0x0324, {3, 0, 0, 10, 10, 0, 10});
  // Byte 6 follows the size and the function and is the low byte of the point count: four points
  // are claimed where three are stored.
  PolygonPastItsRecord[6] = 4;
  Bytes EMFPolygonPastItsRecord = EMFRecord(86, {0, 0, 200, 100, 3, 0, 0, 0});
  // The count follows the 8-byte head and 16 bytes of bounds. Again four points are claimed and
  // three stored.
  EMFPolygonPastItsRecord[24] = 4;
  // Bounds are tested from both sides, at the last value accepted and one past it. A saved state
  // keeps its clip depth: clips up to the bound, a save and more clips are refused, while one clip
  // fewer, then save, clip, restore, clip ends exactly at the bound. The far window passes because
  // its origin is taken off first, so 2^30 + 100 lands at 100.
  struct TCase {
    const char* Name;
    Bytes Data;
    bool Sound;
  } Cases[] = {
      {"WMF: states saved up to the bound", WMF({.Extra = Repeat(WMFSave, MaxSavedStates)}), true},
      {"WMF: one state more", WMF({.Extra = Repeat(WMFSave, MaxSavedStates + 1)}), false},
      {"WMF: states saved and restored, again and again",
       WMF({.Extra = Join({Repeat(WMFSave, MaxSavedStates), {WMFRecord(0x0127, {1})}, Repeat(WMFSave, MaxSavedStates),
                           {WMFRecord(0x0127, {-1000})}, Repeat(WMFSave, 100)})}),
       true},
      {"WMF: clips nested up to the bound", WMF({.Extra = Repeat(WMFClip, MaxClipNesting)}), true},
      {"WMF: one clip more", WMF({.Extra = Repeat(WMFClip, MaxClipNesting + 1)}), false},
      {"WMF: clips nested on in a saved state",
       WMF({.Extra = Join({Repeat(WMFClip, MaxClipNesting), {WMFSave}, Repeat(WMFClip, 10), {WMFRestore}, {WMFClip}})}),
       false},
      {"WMF: clips restored with their state",
       WMF({.Extra = Join({Repeat(WMFClip, MaxClipNesting - 1), {WMFSave}, {WMFClip}, {WMFRestore}, {WMFClip}})}), true},
      {"WMF: clips replaced", WMF({.Extra = Join({Repeat(WMFClip, MaxClipNesting), {WMFNewClip}, {WMFClip}})}), true},
      {"WMF: points up to the bound", WMF({.Extra = WMFPolygons(MaxPoints)}), true},
      {"WMF: one point more", WMF({.Extra = WMFPolygons(MaxPoints + 1)}), false},
      {"WMF: a polygon of more points than its record holds", WMF({.Extra = {PolygonPastItsRecord}}), false},
      {"WMF: a line to the reach", WMF({.Extra = {WMFRecord(0x0213, {0, Reach})}}), true},
      {"WMF: a line beyond it", WMF({.Extra = {WMFRecord(0x0213, {0, Reach + 1})}}), false},
      {"WMF: a box beyond it", WMF({.Extra = {WMFRecord(0x041B, {100, 200, -3301, 0})}}), false},
      {"EMF: states saved up to the bound", EMF({.Extra = Repeat(EMFSave, MaxSavedStates)}), true},
      {"EMF: one state more", EMF({.Extra = Repeat(EMFSave, MaxSavedStates + 1)}), false},
      {"EMF: states saved and restored, again and again",
       EMF({.Extra = Join({Repeat(EMFSave, MaxSavedStates), {EMFRecord(34, {-2000})}, Repeat(EMFSave, MaxSavedStates)})}),
       true},
      {"EMF: clips nested up to the bound", EMF({.Extra = Repeat(EMFClip, MaxClipNesting)}), true},
      {"EMF: one clip more", EMF({.Extra = Repeat(EMFClip, MaxClipNesting + 1)}), false},
      {"EMF: clips restored with their state",
       EMF({.Extra = Join({Repeat(EMFClip, MaxClipNesting - 1), {EMFSave}, {EMFClip}, {EMFRestore}, {EMFClip}})}), true},
      {"EMF: clips replaced", EMF({.Extra = Join({Repeat(EMFClip, MaxClipNesting), {EMFNewClip}, {EMFClip}})}), true},
      {"EMF: clips combined by region", EMF({.Extra = Repeat(EMFRecord(75, {0, 1}), MaxClipNesting + 1)}), false},
      {"EMF: points up to the bound", EMF({.Extra = EMFPolygons(MaxPoints)}), true},
      {"EMF: one point more", EMF({.Extra = EMFPolygons(MaxPoints + 1)}), false},
      {"EMF: a polygon of more points than its record holds", EMF({.Extra = {EMFPolygonPastItsRecord}}), false},
      // The frame of 5291 x 2646 hundredths of a millimetre is the widest.
      {"EMF: a line to the reach", EMF({.Extra = {EMFRecord(54, {5291 + 16 * 5291, 0})}}), true},
      {"EMF: a line beyond it", EMF({.Extra = {EMFRecord(54, {5291 + 16 * 5291 + 1, 0})}}), false},
      {"EMF: a polygon beyond it", EMF({.Extra = {EMFRecord(3, {0, 0, 0, 0, 2, 0, 0, 0, -16 * 5291 - 1})}}), false},
      {"EMF: a window far away",
       EMF({.Extra = {EMFRecord(10, {1 << 30, 0}), EMFRecord(9, {200, 100}), EMFRecord(54, {(1 << 30) + 100, 0})}}),
       true},
      {"EMF: a PNG within the pixel limit", EMF({.Extra = {EMFEmbeddedPicture(true, 65536, Huge - 1)}}), true},
      {"EMF: a PNG beyond it", EMF({.Extra = {EMFEmbeddedPicture(true, 65536, Huge)}}), false},
      {"EMF: a JPEG within it", EMF({.Extra = {EMFEmbeddedPicture(false, 300, 200)}}), true},
      {"EMF: a JPEG beyond it", EMF({.Extra = {EMFEmbeddedPicture(false, 65535, 65535)}}), false},
      {"EMF: a PNG without its header", EMF({.Extra = {PNGWithoutHeader}}), false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Sound) {
      // Sound cases go through the check alone and are not drawn, so a pass here says that the
      // check accepts the file, not how it looks.
      EXPECT_NO_THROW(CheckMetafile(C.Data));
      continue;
    }
    TMetafile Picture;
    // An EMF starts with its header's type, 1, and a placeable WMF with 0xD7. A plain WMF also
    // starts with 1, so the WMF cases in this table must stay placeable.
    EXPECT_EQ(LoadMessage(Picture, C.Data), C.Data[0] == 1 ? BadEMF : BadWMF);
  }
  // The child's memory holds the embedded picture at its own size.
  EXPECT_EQ(CheckMetafile(EMF({.Extra = {EMFEmbeddedPicture(true, 300, 200)}})).BitmapPixels, 60000u);
}

}  // namespace
