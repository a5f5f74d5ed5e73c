/*
 * Pins down the text, file name and arithmetic helpers by exact results. Errors come in two ways:
 * Format raises EConvertError, while MulDiv answers -1.
 */
#include <gtest/gtest.h>

#include "platform/SysUtils.h"
#include "platform/Types.h"

namespace {

TEST(SysUtils, FormatFillsStringsAndNumbers) {
  EXPECT_EQ(Format("fichiers %s.", {"tga"}), "fichiers tga.");
  EXPECT_EQ(Format("%s pas supporté par les fichiers %s.", {"Le procédé", "PNG"}),
            "Le procédé pas supporté par les fichiers PNG.");
  EXPECT_EQ(Format("JPEG error #%d, 100%%", {std::int64_t(-7)}), "JPEG error #-7, 100%");
  EXPECT_THROW(Format("%s and %s", {"one"}), EConvertError);
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);
}

TEST(SysUtils, FileNames) {
  EXPECT_EQ(ExtractFileExt("/a/photo.old.TGA"), ".TGA");
  // A dot in a directory name starts no extension; only the last part of the path counts.
  EXPECT_EQ(ExtractFileExt("/a.dir/photo"), "");
  EXPECT_EQ(ChangeFileExt("/a/image.cut", ".pal"), "/a/image.pal");
  EXPECT_EQ(ChangeFileExt("/a.b/image", ".pal"), "/a.b/image.pal");
}

TEST(SysUtils, AnsiCompareTextIgnoresCaseAndAccents) {
  EXPECT_EQ(AnsiCompareText("Images JPG", "images jpg"), 0);
  EXPECT_EQ(AnsiCompareText("améliorés", "AMELIORES"), 0);
  EXPECT_LT(AnsiCompareText("Metafiles Windows", "Metafiles Windows améliorés"), 0);
  EXPECT_LT(AnsiCompareText("élan", "Fin"), 0);  // é sorts as e, not after z
}

TEST(SysUtils, MulDivRoundsAndReportsOverflow) {
  EXPECT_EQ(MulDiv(1, 100, 3), 33);
  // 200 / 3 is 66.67 and rounds up to 67, where 100 / 3 above rounds down to 33.
  EXPECT_EQ(MulDiv(2, 100, 3), 67);
  EXPECT_EQ(MulDiv(1, 1, 2), 1);  // halves away from zero
  EXPECT_EQ(MulDiv(-1, 1, 2), -1);
  // 2^30 x 2^30 is 2^60, too large for 32 bits. The -1 is also the true result of the call above,
  // so the value alone does not prove an error.
  EXPECT_EQ(MulDiv(0x40000000, 0x40000000, 1), -1);
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
  TRect R = Rect(0, 0, 10, 1);
  OffsetRect(R, 0, 1);
  EXPECT_EQ(R, Rect(0, 1, 10, 2));
}

}  // namespace
