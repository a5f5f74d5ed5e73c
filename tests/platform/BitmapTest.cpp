/*
 * Exercises TBitmap through its public calls. A test gives its bitmap a pixel format and, where
 * rows are needed, a size, writes bytes through ScanLine or the canvas, and reads them back
 * through ScanLine, Pixel, ReadRGBA or ColorTable. The pixel limit and the pages kept for reuse
 * are static state that outlives one bitmap, so the tests that touch them restore or drop them
 * before returning. The last two tests cover class references and palette handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/Graphics.h"

namespace {

struct StrideCase {
  TPixelFormat Format;
  int Width;
  std::size_t RowBytes;
};

// A row takes its bits rounded up to whole four-byte units: 33 pixels of 1 bit need 5 bytes and
// get 8, 5 pixels of 24 bits need 15 and get 16. pfDevice counts as four bytes a pixel, and width
// 0 gives rows of 0 bytes.
TEST(Bitmap, RowsArePaddedToFourBytes) {
  const StrideCase Cases[] = {{pf1bit, 1, 4},   {pf1bit, 33, 8},  {pf4bit, 9, 8},    {pf8bit, 5, 8},
                              {pf15bit, 3, 8},  {pf16bit, 2, 4},  {pf24bit, 1, 4},   {pf24bit, 5, 16},
                              {pf32bit, 3, 12}, {pfDevice, 2, 8}, {pf8bit, 0, 0}};
  for (const auto& C : Cases) {
    TBitmap B;
    B.SetPixelFormat(C.Format);
    B.SetSize(C.Width, 3);
    EXPECT_EQ(B.RowBytes(), C.RowBytes) << "format " << C.Format << " width " << C.Width;
    if (C.Width) {
      // Row 2 lies exactly two rows after row 0, so rows run downwards in memory without gaps.
      // Later tests rely on this when they fill the whole picture from ScanLine(0).
      EXPECT_EQ(B.ScanLine(2) - B.ScanLine(0), std::ptrdiff_t(2 * C.RowBytes));
    }
  }
}

TEST(Bitmap, EveryChangeOfSizeOrFormatGivesZeroedRows) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(7, 5);
  // Makes all 120 bytes (24 a row, padding included) nonzero, so that rows carried over by the
  // next change would show.
  std::fill_n(B.ScanLine(0), B.RowBytes() * 5, 0xAB);
  // Captures B by reference and asks for its height and row size on each call, so the same check
  // fits every later shape. Padding bytes are checked too.
  auto AllZero = [&] {
    for (int y = 0; y < B.Height(); ++y)
      if (std::any_of(B.ScanLine(y), B.ScanLine(y) + B.RowBytes(), [](std::uint8_t v) { return v != 0; })) return false;
    return true;
  };
  B.SetHeight(9);
  EXPECT_TRUE(AllZero());
  std::fill_n(B.ScanLine(0), B.RowBytes() * 9, 0xAB);
  B.SetPixelFormat(pf8bit);
  EXPECT_TRUE(AllZero());
  EXPECT_EQ(B.RowBytes(), 8u);
}

// Pictures from 2 MB on take memory of their own from the kernel (huge
// pages, 2 MB-aligned outside sanitizer builds): freed and taken again
// they must still come zeroed and whole, to the last byte of the last row.
TEST(Bitmap, LargeBitmapsComeZeroedAndAligned) {
  TBitmap B;
  B.SetPixelFormat(pf32bit);
  // A row is 4092 bytes, so 600 rows make 2,455,200 bytes, just over 2 MB. None of the three
  // totals is a multiple of 2 MB, which puts the last row inside a partly used page.
  for (int Height : {600, 601, 1200}) {
    B.SetSize(1023, Height);
    const std::size_t Total = B.RowBytes() * static_cast<std::size_t>(Height);
    ASSERT_GE(Total, TBitmapStorage::HugePageSize);
    std::uint8_t* First = B.ScanLine(0);
    EXPECT_TRUE(std::all_of(First, First + Total, [](std::uint8_t V) { return V == 0; })) << Height;
    // Dirties the memory so that the next round fails if freed pages come back without being
    // zeroed.
    std::fill_n(First, Total, 0xAB);
    if (TBitmapStorage::KernelPages) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(First) % TBitmapStorage::HugePageSize, 0u);
    }
  }
}

// A caller that writes every row itself gets them without clearing; the
// storage must still be the bitmap's whole size, small or large.
TEST(Bitmap, UnclearedRowsAreWritable) {
  // Rows are 3004 bytes: 3 of them stay small, while 700 make 2,102,800 bytes, just past 2 MB, so
  // both kinds of storage are covered.
  for (int Height : {3, 700}) {
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(1001, Height, TBitmapStorage::Undefined);
    for (int Y = 0; Y < Height; ++Y) std::fill_n(B.ScanLine(Y), B.RowBytes(), 0x5A);
    EXPECT_EQ(B.Pixel(1000, Height - 1), RGB(0x5A, 0x5A, 0x5A));
  }
}

// Pages kept by a reuse scope go to the next large picture of the same
// size made in one: as they were for a caller that writes every row,
// cleared for the others. Threads outside a scope and dropped pages get
// fresh ones.
TEST(Bitmap, ReusedPagesAreClearedWhenAsked) {
  if (!TBitmapStorage::KernelPages) GTEST_SKIP() << "pixels live on the heap in this build";
  auto Large = [](TBitmap& B, TBitmapStorage::TContent Content) {
    B.SetPixelFormat(pf24bit);
    B.SetSize(1000, 1500, Content);
  };
  // The bitmap dies on return, which hands its pages to the open reuse scope with 0x77 in the last
  // row. The returned address is only compared later, never read through.
  auto Marked = [&](TBitmapStorage::TContent Content) {
    TBitmap B;
    Large(B, Content);
    std::fill_n(B.ScanLine(1499), B.RowBytes(), 0x77);
    return B.ScanLine(0);
  };
  // Must be alive before the first marked bitmap is freed, or no pages would be kept for the next
  // one.
  TBitmapStorage::TReusePages Reuse;
  struct TCase {
    TBitmapStorage::TContent Content;
    bool Dropped, OtherThread;
    int Expected;  // the last row's first byte
  };
  // Only the first case may see the old 0x77: same thread, pages kept, clearing not asked for.
  // Each of the others changes one of those conditions and must read 0.
  for (const TCase& C : {TCase{TBitmapStorage::Undefined, false, false, 0x77}, TCase{TBitmapStorage::Cleared, false, false, 0},
                         TCase{TBitmapStorage::Undefined, true, false, 0}, TCase{TBitmapStorage::Undefined, false, true, 0}}) {
    const std::uint8_t* Before = Marked(TBitmapStorage::Undefined);
    if (C.Dropped) TBitmapStorage::TReusePages::Drop();
    TBitmap B;
    if (C.OtherThread)
      std::thread([&] { Large(B, C.Content); }).join();
    else
      Large(B, C.Content);
    EXPECT_EQ(B.ScanLine(1499)[0], C.Expected) << C.Content << C.Dropped << C.OtherThread;
    // Shows that the 0x77 came from the very same pages; where 0 is expected the address is left
    // open.
    if (C.Expected) EXPECT_EQ(B.ScanLine(0), Before);
  }
  TBitmapStorage::TReusePages::Drop();
}

TEST(Bitmap, RowsOutsideTheBitmapRaise) {
  TBitmap B;
  B.SetPixelFormat(pf8bit);
  B.SetSize(4, 2);
  EXPECT_THROW(B.ScanLine(2), EInvalidGraphic);
  EXPECT_THROW(B.ScanLine(-1), EInvalidGraphic);
}

TEST(Bitmap, SizesBeyondTheLimitRaiseAndLeaveTheBitmapAsItWas) {
  TBitmap B;
  B.SetPixelFormat(pf32bit);
  B.SetSize(10, 10);
  // 65535 x 65535 is over four thousand million pixels, more than a signed 32-bit product can
  // hold.
  EXPECT_THROW(B.SetSize(65535, 65535), EInvalidGraphic);
  EXPECT_THROW(B.SetSize(-1, 10), EInvalidGraphic);
  // Cut to 32 bits this width would be 0 and pass as an empty bitmap, so the check has to see the
  // full 64-bit value.
  EXPECT_THROW(B.SetWidth(std::int64_t(1) << 32), EInvalidGraphic);
  EXPECT_EQ(B.Width(), 10);
  EXPECT_EQ(B.Height(), 10);
  // Byte 39 is the last of a 10-pixel row at four bytes each: the old storage is still there at
  // its full size after the refusals.
  EXPECT_NO_THROW(B.ScanLine(9)[39] = 1);

  std::int64_t Saved = TBitmap::PixelLimit();
  // The limit counts pixels and is inclusive: 11 x 9 = 99 passes, 10 x 10 = 100 raises. It applies
  // to every bitmap, hence the saved value put back below.
  TBitmap::SetPixelLimit(99);
  EXPECT_NO_THROW(B.SetSize(11, 9));
  EXPECT_THROW(B.SetSize(10, 10), EInvalidGraphic);
  TBitmap::SetPixelLimit(Saved);
}

TEST(Bitmap, PixelFormatCustomHasNoStorage) {
  TBitmap B;
  EXPECT_THROW(B.SetPixelFormat(pfCustom), EInvalidGraphic);
  EXPECT_EQ(B.PixelFormat(), pfDevice);
}

TEST(Bitmap, ReleaseImageForgetsEverything) {
  TBitmap B;
  B.SetPixelFormat(pf8bit);
  B.SetSize(3, 3);
  TLogPalette Log;
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = 1;
  B.SetPalette(CreatePalette(Log));
  B.SetTransparent(true);
  B.ReleaseImage();
  EXPECT_EQ(B.PixelFormat(), pfDevice);
  EXPECT_TRUE(B.Empty());
  EXPECT_FALSE(B.Palette());
  EXPECT_FALSE(B.Transparent());
}

TEST(Bitmap, ColorTableHasAnEntryForEveryIndex) {
  TBitmap B;
  B.SetPixelFormat(pf4bit);
  TLogPalette Log;
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = 2;
  Log.palPalEntry[0] = {10, 20, 30, 0};
  Log.palPalEntry[1] = {40, 50, 60, 0};
  B.SetPalette(CreatePalette(Log));
  auto Table = B.ColorTable();
  // The table's length follows the pixel format, not the palette: 4 bits give 16 entries although
  // the palette has 2. No size has been set, so an empty bitmap has a table as well.
  ASSERT_EQ(Table.size(), 16u);
  EXPECT_EQ(Table[1], (TPaletteEntry{40, 50, 60, 0}));
  EXPECT_EQ(Table[15], (TPaletteEntry{0, 0, 0, 0}));  // missing entries are black

  B.SetPalette(nullptr);  // defaults
  EXPECT_EQ(B.ColorTable()[15], (TPaletteEntry{255, 255, 255, 0}));
  B.SetPixelFormat(pf8bit);
  // The default 8-bit table gives index 128 the grey level 128.
  EXPECT_EQ(B.ColorTable()[128], (TPaletteEntry{128, 128, 128, 0}));
  B.SetPixelFormat(pf1bit);
  EXPECT_EQ(B.ColorTable()[1], (TPaletteEntry{255, 255, 255, 0}));
}

struct FillCase {
  TPixelFormat Format;
  // In memory order; its length also decides how many bytes are compared. The 16-bit values are
  // little-endian: at 15 bits, orange is 31 << 10 | 16 << 5 = 0x7E00, stored as 00 7E.
  std::vector<std::uint8_t> FirstPixelBytes;
};

TEST(Bitmap, FillRectWritesTheColourInEveryFormat) {
  const TColor Orange = RGB(255, 128, 0);
  const FillCase Cases[] = {
      {pf15bit, {0x00, 0x7E}},  // 11111 10000 00000
      {pf16bit, {0x00, 0xFC}},  // 11111 100000 00000
      {pf24bit, {0, 128, 255}},
      {pf32bit, {0, 128, 255, 0}},
  };
  for (const auto& C : Cases) {
    TBitmap B;
    B.SetPixelFormat(C.Format);
    B.SetSize(3, 3);
    B.Canvas().Brush.Color = Orange;
    B.Canvas().FillRect(Rect(-5, 1, 2, 9));  // clipped to rows 1..2 and columns 0..1
    for (int Y : {1, 2}) {
      std::vector<std::uint8_t> First(B.ScanLine(Y), B.ScanLine(Y) + C.FirstPixelBytes.size());
      EXPECT_EQ(First, C.FirstPixelBytes) << "format " << C.Format << " row " << Y;
      EXPECT_EQ(B.Pixel(2, Y), clBlack) << "column 2 is outside the rectangle";
    }
    EXPECT_EQ(B.ScanLine(0)[0], 0) << "row 0 is outside the rectangle";
  }
}

TEST(Bitmap, FillRectOnIndexedBitmapsPicksTheNearestEntry) {
  TBitmap B;
  B.SetPixelFormat(pf4bit);
  B.SetSize(3, 1);
  TLogPalette Log;
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = 3;
  Log.palPalEntry[0] = {0, 0, 0, 0};
  Log.palPalEntry[1] = {250, 250, 250, 0};
  Log.palPalEntry[2] = {250, 0, 0, 0};
  B.SetPalette(CreatePalette(Log));
  // White is not in the palette. Entry 1 is 5 away in each channel, while entry 2 is 255 away in
  // green and blue, so index 1 wins.
  B.Canvas().Brush.Color = clWhite;
  B.Canvas().FillRect(Rect(1, 0, 3, 1));
  EXPECT_EQ(B.ScanLine(0)[0], 0x01);  // pixel 0 untouched, pixel 1 is index 1
  // The left pixel of a byte is in its high four bits, so pixel 2 gives 0x10 and the unused low
  // half stays 0.
  EXPECT_EQ(B.ScanLine(0)[1], 0x10);
}

TEST(Bitmap, ReadRGBAExpandsEveryFormat) {
  TBitmap B;
  B.SetPixelFormat(pf15bit);
  B.SetSize(1, 1);
  B.ScanLine(0)[0] = 0x1F;  // blue 31
  B.ScanLine(0)[1] = 0x7C;  // red 31
  std::uint8_t P[4];
  B.ReadRGBA(0, P);
  // The largest 5-bit value becomes 255, not 31 << 3 = 248, and the result is in red, green, blue,
  // alpha order.
  EXPECT_EQ(std::vector<std::uint8_t>(P, P + 4), (std::vector<std::uint8_t>{255, 0, 255, 255}));

  B.SetPixelFormat(pf32bit);
  // Fetched after the format change, which gives the bitmap new rows; the size of 1 x 1 is kept.
  std::uint8_t* Row = B.ScanLine(0);
  Row[0] = 1, Row[1] = 2, Row[2] = 3, Row[3] = 4;
  B.ReadRGBA(0, P);
  EXPECT_EQ(P[3], 255) << "alpha is ignored unless defined";
  B.SetAlphaFormat(afDefined);
  B.ReadRGBA(0, P);
  EXPECT_EQ(std::vector<std::uint8_t>(P, P + 4), (std::vector<std::uint8_t>{3, 2, 1, 4}));
}

// Slices of a row, at any pixel (within a byte for 1 and 4 bits), give the
// bytes of the whole row; pixels past the row are left alone.
TEST(Bitmap, ReadRGBASlicesMatchTheWholeRow) {
  for (TPixelFormat Format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    TBitmap B;
    B.SetPixelFormat(Format);
    B.SetSize(37, 2);
    B.SetAlphaFormat(afDefined);
    // A varied pattern, so that a slice starting at the wrong pixel gives different bytes. Alpha
    // is defined above so that the fourth byte of 32-bit pixels is compared as well.
    for (std::size_t I = 0; I < B.RowBytes(); ++I) B.ScanLine(1)[I] = static_cast<std::uint8_t>(I * 37 + 11);
    std::vector<std::uint8_t> Whole(4 * 37), Slices(4 * 37 + 8, 0xAB);
    B.ReadRGBA(1, Whole.data());
    // Steps of 5 start in the middle of bytes for 1 and 4 bits. The last slice asks for pixels 35
    // to 39 of a row that ends at 36, so only two may be written.
    for (int First = 0; First < 37; First += 5) B.ReadRGBA(1, First, 5, Slices.data() + 4 * First);
    EXPECT_TRUE(std::equal(Whole.begin(), Whole.end(), Slices.begin())) << "format " << Format;
    EXPECT_EQ(Slices[4 * 37], 0xAB) << "format " << Format << ": written past the row";
  }
}

TEST(Bitmap, TransparentColourBecomesAlphaZero) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(2, 2);
  B.ScanLine(0)[0] = 200;  // top-left blue; the bottom-left pixel stays black
  B.SetTransparent(true);
  // With no colour set, the bottom-left pixel decides. Pixel 1 of the top row is black too and
  // becomes transparent, while the blue pixel 0 stays opaque.
  EXPECT_EQ(B.TransparentColor(), clBlack);
  std::uint8_t P[8];
  B.ReadRGBA(0, P);
  EXPECT_EQ(P[3], 255);
  EXPECT_EQ(P[7], 0);
  // A colour set explicitly replaces the one taken from the corner, so the two alphas swap.
  B.SetTransparentColor(RGB(0, 0, 200));
  B.ReadRGBA(0, P);
  EXPECT_EQ(P[3], 0);
  EXPECT_EQ(P[7], 255);
}

TEST(Bitmap, AssignCopiesPixelsPaletteAndTransparency) {
  TBitmap A;
  A.SetPixelFormat(pf8bit);
  A.SetSize(3, 2);
  A.ScanLine(1)[2] = 77;
  A.SetPalette(SystemPalette16());
  A.SetTransparent(true);
  TBitmap B;
  B.Assign(A);
  EXPECT_EQ(B.PixelFormat(), pf8bit);
  EXPECT_EQ(B.ScanLine(1)[2], 77);
  // The palette handle is the same in both bitmaps, unlike the pixels.
  EXPECT_EQ(B.Palette(), A.Palette());
  EXPECT_TRUE(B.Transparent());
  A.ScanLine(1)[2] = 1;
  EXPECT_EQ(B.ScanLine(1)[2], 77) << "pixels are copied, not shared";
}

TEST(Bitmap, TakeImageMovesThePixelsAndReleasesTheSource) {
  TBitmap A;
  A.SetPixelFormat(pf8bit);
  A.SetSize(3, 2);
  A.ScanLine(1)[2] = 77;
  const HPALETTE Palette = SystemPalette16();
  A.SetPalette(Palette);
  A.SetTransparent(true);
  const std::uint8_t* Pixels = A.ScanLine(0);
  TBitmap B;
  // The target starts with another format and size, to show that taking an image replaces what was
  // there.
  B.SetPixelFormat(pf24bit);
  B.SetSize(5, 5);
  B.TakeImage(A);
  EXPECT_EQ(B.PixelFormat(), pf8bit);
  EXPECT_EQ(B.Width(), 3);
  EXPECT_EQ(B.ScanLine(0), Pixels) << "not copied";
  EXPECT_EQ(B.ScanLine(1)[2], 77);
  EXPECT_EQ(B.Palette(), Palette);
  EXPECT_EQ(B.ColorTable().size(), 256u);
  EXPECT_TRUE(B.Transparent());
  EXPECT_TRUE(A.Empty());
  EXPECT_EQ(A.PixelFormat(), pfDevice);
}

TEST(Bitmap, ClassReferencesCreateAndTestAncestry) {
  TGraphicClass C = TBitmap::StaticClass();
  EXPECT_EQ(C->ClassName, "TBitmap");
  EXPECT_TRUE(C->InheritsFrom(TGraphic::StaticClass()));
  EXPECT_FALSE(TGraphic::StaticClass()->InheritsFrom(C));
  auto G = C->Create();
  EXPECT_EQ(G->ClassType(), C);
  // TGraphic can be named as an ancestor but not created from its class reference.
  EXPECT_THROW(TGraphic::StaticClass()->Create(), EInvalidGraphic);
  EXPECT_EQ(C->CanLoadStream, nullptr);
}

TEST(Palettes, CreateAndReadEntries) {
  TLogPalette Log;
  Log.palVersion = PaletteVersion;
  Log.palNumEntries = 3;
  Log.palPalEntry[2] = {1, 2, 3, 0};
  HPALETTE P = CreatePalette(Log);
  ASSERT_TRUE(P);
  // Without a buffer the call returns the number of entries in the palette.
  EXPECT_EQ(GetPaletteEntries(P, 0, 0, nullptr), 3u);
  TPaletteEntry E[4];
  // Asking for 4 entries from index 1 of a 3-entry palette copies the 2 that exist, so E[1] is
  // entry 2.
  EXPECT_EQ(GetPaletteEntries(P, 1, 4, E), 2u);
  EXPECT_EQ(E[1], (TPaletteEntry{1, 2, 3, 0}));
  Log.palVersion = 0x200;
  EXPECT_FALSE(CreatePalette(Log));
  Log.palVersion = PaletteVersion;
  // One more than the 256 entries that an 8-bit index can reach.
  Log.palNumEntries = 257;
  EXPECT_FALSE(CreatePalette(Log));
  EXPECT_EQ(GetPaletteEntries(SystemPalette16(), 0, 0, nullptr), 16u);
}

}  // namespace
