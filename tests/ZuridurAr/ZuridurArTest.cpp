#include <gtest/gtest.h>

#include "ZuridurAr/FileFormatList.h"
#include "ZuridurAr/ZuridurAr.h"

namespace {

class ReaderBase : public ::testing::Test {
protected:
  void SetUp() override { InitializeZuridurAr(); }
  void TearDown() override { FinalizeZuridurAr(); }
};

// Every reader's probe, on a stream with nothing left, answers false and
// leaves the position where it was.
TEST_F(ReaderBase, EveryProbeRefusesAnEmptyStream) {
  for (const auto& Entry : FileFormatList->ClassEntries()) {
    TGraphicClass C = Entry->ImageClass;
    if (!C->InheritsFrom(TZuridurArGraphic::StaticClass())) continue;
    ASSERT_TRUE(C->CanLoadStream) << C->ClassName;
    TMemoryStream Empty;
    EXPECT_FALSE(C->CanLoadStream(Empty)) << C->ClassName;
    EXPECT_EQ(Empty.Position(), 0) << C->ClassName;
    TMemoryStream Short(std::vector<std::uint8_t>(4, 0));
    Short.SetPosition(4);
    EXPECT_FALSE(C->CanLoadStream(Short)) << C->ClassName;
    EXPECT_EQ(Short.Position(), 4) << C->ClassName;
  }
}

TEST_F(ReaderBase, CanLoadOfAMissingFileRaisesTheOpenError) {
  EXPECT_THROW(TZuridurArGraphic::CanLoad(std::string("/nonexistent/picture.tga")), EFOpenError);
}

class TFixedReader : public TZuridurArGraphic {
public:
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override {
    TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
    FImageInfo.ImageWidth = 7;
    FImageInfo.StripRowCounts = {1, 2};
    return true;
  }
};

TEST_F(ReaderBase, ReadImagePropertiesResetsEverything) {
  TFixedReader R;
  TMemoryStream S;
  ASSERT_TRUE(R.ReadImageProperties(S, 0));
  EXPECT_FALSE(R.TZuridurArGraphic::ReadImageProperties(S, 0));
  const TImageProperties& P = R.ImageProperties();
  EXPECT_EQ(P.StoredGamma, 1.0f);
  EXPECT_EQ(P.ImageWidth, 0u);
  EXPECT_TRUE(P.StripRowCounts.empty());
  EXPECT_EQ(P.ColorModel, csUnknown);
}

TEST_F(ReaderBase, AssignCopiesPropertiesOnlyFromAnotherReader) {
  TFixedReader Source;
  TMemoryStream S;
  Source.ReadImageProperties(S, 0);
  Source.SetPixelFormat(pf8bit);
  Source.SetSize(2, 2);
  TZuridurArGraphic Target;
  Target.Assign(Source);
  EXPECT_EQ(Target.ImageProperties().ImageWidth, 7u);
  EXPECT_EQ(Target.Width(), 2);
  TBitmap Plain;
  Plain.SetPixelFormat(pf24bit);
  Plain.SetSize(5, 1);
  Target.Assign(Plain);
  EXPECT_EQ(Target.ImageProperties().ImageWidth, 7u) << "a plain bitmap brings no properties";
  EXPECT_EQ(Target.Width(), 5);
}

}  // namespace
