/*
 * Loads icon files assembled in memory into TIcon and checks which image it shows, how masks
 * become alpha, and how damaged files are refused. BitmapEntry builds one image with TDIBBuilder,
 * and IconFile puts a directory in front of any number of them. The PNG tests register a fake
 * reader with TPicture, whose list of formats is shared, so the fixture removes it again after
 * each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DIBBuilder.h"
#include "PictureFiles.h"
#include "GraphicStrings.h"
#include "platform/Icon.h"
#include "platform/Picture.h"

namespace {

struct TEntry {
  int Width, Height, BitCount;
  Bytes Data;
};

// Writes the 6-byte header, a 16-byte directory entry for each image, then the image data in the
// same order. Data offsets count from the start of the file: with two entries the first image is
// at 6 + 32 = 38.
Bytes IconFile(const std::vector<TEntry>& Entries) {
  Bytes Out;
  PutUInt16LE(Out, 0);
  PutUInt16LE(Out, 1);
  PutUInt16LE(Out, static_cast<std::uint16_t>(Entries.size()));
  std::uint32_t Offset = static_cast<std::uint32_t>(6 + 16 * Entries.size());
  for (const TEntry& E : Entries) {
    // Width and height have one byte each here, so larger values would be cut.
    Out.insert(Out.end(), {static_cast<std::uint8_t>(E.Width), static_cast<std::uint8_t>(E.Height), 0, 0});
    PutUInt16LE(Out, 1);
    PutUInt16LE(Out, static_cast<std::uint16_t>(E.BitCount));
    PutUInt32LE(Out, static_cast<std::uint32_t>(E.Data.size()));
    PutUInt32LE(Out, Offset);
    Offset += static_cast<std::uint32_t>(E.Data.size());
  }
  for (const TEntry& E : Entries) Out.insert(Out.end(), E.Data.begin(), E.Data.end());
  return Out;
}

// A square image of one palette colour (grey level Level) and its mask rows.
TEntry BitmapEntry(int Size, int BitCount, std::uint8_t Level, Bytes Mask = {}) {
  TDIBBuilder D;
  // The height in the header covers the colour rows and the mask rows together, hence twice the
  // size; the directory entry gets the plain size.
  D.Width = Size, D.Height = 2 * Size, D.BitCount = static_cast<std::uint16_t>(BitCount);
  D.ColorsUsed = 2;
  D.Table = {0, 0, 0, 0, Level, Level, Level, 0};
  std::size_t RowBytes = (std::size_t(Size) * BitCount + 31) / 32 * 4;
  // Puts index 1, the grey of the colour table, in every pixel: eight 1-bit pixels a byte, two
  // 4-bit ones, or a single 8-bit one.
  std::uint8_t AllOnes = BitCount == 1 ? 0xFF : BitCount == 4 ? 0x11 : 0x01;
  D.Pixels.assign(RowBytes * Size, AllOnes);
  // A mask of zeros leaves every pixel opaque. Its rows hold one bit a pixel, padded to four
  // bytes: 64 bytes for size 16.
  if (Mask.empty()) Mask.assign((std::size_t(Size) + 31) / 32 * 4 * Size, 0);
  D.Pixels.insert(D.Pixels.end(), Mask.begin(), Mask.end());
  return {Size, Size, BitCount, D.DIB()};
}

const Bytes PNGSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

TEST(Icon, ShowsTheLargestImageThenTheDeepest) {
  TIcon Icon;
  // The 16 x 16 image loses in spite of its 8 bits because size counts first; among the 32 x 32
  // ones, 4 bits beat 1.
  LoadBytes(Icon, IconFile({BitmapEntry(16, 8, 10), BitmapEntry(32, 1, 20), BitmapEntry(32, 4, 30),
                       BitmapEntry(32, 4, 40)}));
  EXPECT_EQ(Icon.Width(), 32);
  EXPECT_EQ(Icon.Height(), 32);
  EXPECT_EQ(RGBA(Icon, 5, 5), (std::vector<unsigned>{30, 30, 30, 255})) << "the first of equal ones";
}

TEST(Icon, TheAndMaskBecomesAlpha) {
  // Rows of the mask are stored bottom-up: the second row is the top one.
  TIcon Icon;
  // The highest bit of a mask byte is the leftmost pixel, so 0x80 in the second row hides only the
  // pixel at 0, 0.
  LoadBytes(Icon, IconFile({BitmapEntry(2, 8, 50, {0x00, 0, 0, 0, 0x80, 0, 0, 0})}));
  EXPECT_EQ(Icon.PixelFormat(), pf32bit);
  EXPECT_EQ(Icon.AlphaFormat(), afDefined);
  EXPECT_EQ(RGBA(Icon, 0, 0), (std::vector<unsigned>{50, 50, 50, 0})) << "hidden pixels keep their colour";
  EXPECT_EQ(RGBA(Icon, 1, 0), (std::vector<unsigned>{50, 50, 50, 255}));
  EXPECT_EQ(RGBA(Icon, 0, 1), (std::vector<unsigned>{50, 50, 50, 255}));
}

TEST(Icon, ThirtyTwoBitImagesKeepTheirOwnAlpha) {
  TDIBBuilder D;
  D.Width = 1, D.Height = 2, D.BitCount = 32, D.Pixels = {1, 2, 3, 4};  // no mask needed
  TIcon Icon;
  LoadBytes(Icon, IconFile({{1, 1, 32, D.DIB()}}));
  EXPECT_EQ(Icon.AlphaFormat(), afDefined);
  EXPECT_EQ(RGBA(Icon, 0, 0), (std::vector<unsigned>{3, 2, 1, 4}));
}

// Stands in for the library's PNG reader: refuses or gives a 3 x 2 bitmap.
class TFakePNG : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TFakePNG, TBitmap)
public:
  // Static because the icon creates the reader itself from the class reference, so a test never
  // holds the object.
  static inline bool Accept = false;
  static inline int Loads = 0;
  void LoadFromStream(TStream& Stream) override {
    // Counted before anything can throw, so refused images count as well.
    ++Loads;
    Bytes Signature(8);
    Stream.ReadBuffer(Signature.data(), 8);
    if (!Accept || Signature != PNGSignature) throw EInvalidGraphic("PNG refusé");
    SetPixelFormat(pf24bit);
    // Differs from the 64 x 64 of the directory entry, which proves that the size shown comes from
    // the reader.
    SetSize(3, 2);
  }
};
DEFINE_GRAPHIC_CLASS(TFakePNG)

class IconWithPNG : public ::testing::Test {
protected:
  void SetUp() override {
    TPicture::RegisterFileFormat("png", "PNG", TFakePNG::StaticClass());
    // Accept is not reset here, so each test sets it before loading.
    TFakePNG::Loads = 0;
  }
  void TearDown() override { TPicture::UnregisterGraphicClass(TFakePNG::StaticClass()); }
  TEntry PNGEntry{64, 64, 32, PNGSignature};
};

TEST_F(IconWithPNG, PNGImagesAreReadByThePNGClass) {
  TFakePNG::Accept = true;
  TIcon Icon;
  LoadBytes(Icon, IconFile({BitmapEntry(16, 8, 10), PNGEntry}));
  EXPECT_EQ(Icon.Width(), 3);
  EXPECT_EQ(Icon.Height(), 2);
}

TEST_F(IconWithPNG, APNGImageThatCannotBeReadIsPassedOver) {
  TFakePNG::Accept = false;
  TIcon Icon;
  // The two PNG entries are the largest, yet after the first one fails the icon falls back to the
  // 16 x 16 bitmap without trying the other.
  LoadBytes(Icon, IconFile({PNGEntry, BitmapEntry(16, 8, 10), PNGEntry}));
  EXPECT_EQ(Icon.Width(), 16);
  EXPECT_EQ(TFakePNG::Loads, 1) << "the second PNG image would fail alike";
  // With nothing to fall back on, the reader's own message reaches the caller.
  EXPECT_EQ(LoadError<TIcon>(IconFile({PNGEntry})), "PNG refusé");
}

TEST(Icon, MalformedFilesAreRefusedWithTheLibrarysMessage) {
  const std::string Invalid = Format(gesInvalidImage, {"ICO"});
  const std::string Truncated = Format(gesStreamReadError, {"ICO"});
  // 102 bytes: 22 of header and directory, then 80 of image, made of a 40-byte header, 8 of
  // colours, 16 of pixels and 16 of mask.
  Bytes Good = IconFile({BitmapEntry(4, 8, 10)});
  auto Changed = [&](std::size_t At, std::uint8_t Value) {
    Bytes B = Good;
    B[At] = Value;
    return B;
  };
  EXPECT_EQ(LoadError<TIcon>(Good), "loaded");
  EXPECT_EQ(LoadError<TIcon>(Changed(0, 1)), Invalid) << "reserved word";
  EXPECT_EQ(LoadError<TIcon>(Changed(2, 2)), Invalid) << "a cursor";
  EXPECT_EQ(LoadError<TIcon>(Changed(4, 0)), Invalid) << "no images";
  // Byte 21 is the top byte of the image's offset, which becomes 0x7F000016.
  EXPECT_EQ(LoadError<TIcon>(Changed(21, 0x7F)), Truncated) << "image beyond the end";
  // Twelve bytes end in the middle of the only directory entry.
  EXPECT_EQ(LoadError<TIcon>(Bytes(Good.begin(), Good.begin() + 12)), Truncated);
  EXPECT_EQ(LoadError<TIcon>(Bytes(Good.begin(), Good.end() - 4)), Truncated) << "mask cut short";
}

}  // namespace
