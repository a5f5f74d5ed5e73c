/*
 * Exercises the base class of the readers through a tiny reader defined here, and the registered
 * readers through their probes. A load first lets the reader take its properties from the header,
 * then calls its LoadImage, which announces stages, sizes the bitmap and converts row by row; the
 * tests watch the progress events, the errors and what picture is left afterwards. The fixture
 * sets the library up before each test and takes it down after it, because the format list is
 * filled only in between.
 */
#include <gtest/gtest.h>

#include "GraphicStrings.h"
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
    // The list may hold graphic classes that are not readers of this library; only its own
    // descendants must have a probe.
    if (!C->InheritsFrom(TZuridurArGraphic::StaticClass())) continue;
    ASSERT_TRUE(C->CanLoadStream) << C->ClassName;
    TMemoryStream Empty;
    EXPECT_FALSE(C->CanLoadStream(Empty)) << C->ClassName;
    EXPECT_EQ(Empty.Position(), 0) << C->ClassName;
    // Four bytes with the position behind the last: a probe that rewound to the start, or put the
    // position back to 0, would be caught here.
    TMemoryStream Short(std::vector<std::uint8_t>(4, 0));
    Short.SetPosition(4);
    EXPECT_FALSE(C->CanLoadStream(Short)) << C->ClassName;
    EXPECT_EQ(Short.Position(), 4) << C->ClassName;
  }
}

TEST_F(ReaderBase, CanLoadOfAMissingFileRaisesTheOpenError) {
  EXPECT_THROW(TZuridurArGraphic::CanLoad(std::string("/nonexistent/picture.tga")), EFOpenError);
}

// A reader of a made-up format: "OK" and a height byte, then one grey byte
// per row of width 7.
class TFixedReader : public TZuridurArGraphic {
public:
  TFixedReader() : TZuridurArGraphic("FIXED") {}
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override {
    // The inherited call resets the properties, so nothing from an earlier picture survives when
    // the magic does not match and this returns false.
    TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
    std::uint8_t Magic[2] = {};
    if (Stream.Read(Magic, 2) != 2 || Magic[0] != 'O' || Magic[1] != 'K') return false;
    FImageInfo.ImageWidth = 7;
    FImageInfo.ImageHeight = ReadUInt8(Stream);
    // Not used for loading; it gives the reset and assignment tests a list that is not empty.
    FImageInfo.StripRowCounts = {1, 2};
    return true;
  }
  void LoadImage(TStream& Stream) override {
    StartStage(gesPreparing);
    // The stream stands at the start of the picture again when loading begins, so the two magic
    // bytes and the height are passed over here.
    Stream.Seek(3, soCurrent);
    FColorEngine.SetSourceColorScheme(csG);
    FColorEngine.SetTargetColorScheme(csG);
    FColorEngine.SetSourceSamplesPerPixel(1);
    FColorEngine.SetTargetSamplesPerPixel(1);
    SetPixelFormat(FColorEngine.GetPixelFormat(1));
    // Compares the bytes the rows need with those remaining, and raises before a bitmap is made if
    // they fall short. It must come after the seek, or the header would count as pixel data. The
    // bitmap is 1 pixel wide although the properties say 7.
    SetImageSize(1, FImageInfo.ImageHeight, {FImageInfo.ImageHeight, Stream.Remaining(), StoredCoding});
    EndStage();
    StartStage(gesTransfering);
    for (std::uint32_t Y = 0; Y < FImageInfo.ImageHeight; ++Y) {
      std::uint8_t Grey = ReadUInt8(Stream);
      FColorEngine.ConvertRow({&Grey}, ScanLine(Y), 1);
      RowDone(Y);
    }
    EndStage();
  }
};

struct TNotice {
  TProgressStage Stage;
  int Percent;
  bool Redraw;
  TRect Area;
  std::string Message;
  // Needed to compare whole lists of notices with EXPECT_EQ.
  friend bool operator==(const TNotice&, const TNotice&) = default;
};

TEST_F(ReaderBase, TheContractAnnouncesItsStages) {
  TFixedReader R;
  std::vector<TNotice> Notices;
  R.OnProgress = [&](TGraphic* Sender, TProgressStage Stage, std::uint8_t Percent, bool Redraw, const TRect& Area,
                     const std::string& Message) {
    EXPECT_EQ(Sender, &R);
    Notices.push_back({Stage, Percent, Redraw, Area, Message});
  };
  TMemoryStream S(std::vector<std::uint8_t>{'x', 'O', 'K', 3, 10, 20, 30});
  // The load must start at the current position, past the stray 'x'.
  S.SetPosition(1);
  R.LoadFromStream(S);
  EXPECT_EQ(R.Height(), 3);
  EXPECT_EQ(R.ScanLine(2)[0], 30);
  const TRect First = Rect(0, 0, 7, 1);
  // The areas are 7 wide, from the properties, not 1 as the bitmap is. The percentage counts the
  // rows before the current one, rounded: 0, 1/3 as 33, 2/3 as 67, so 100 is not reported. The
  // closing notice carries the row after the last.
  EXPECT_EQ(Notices, (std::vector<TNotice>{{psStarting, 0, false, First, gesPreparing},
                                           {psEnding, 0, false, First, ""},
                                           {psStarting, 0, false, First, gesTransfering},
                                           {psRunning, 0, true, First, ""},
                                           {psRunning, 33, true, Rect(0, 1, 7, 2), ""},
                                           {psRunning, 67, true, Rect(0, 2, 7, 3), ""},
                                           {psEnding, 0, false, Rect(0, 3, 7, 4), ""}}));
}

// Rows missing from the data: refused before the bitmap exists, and a failed
// load leaves no picture and no stage open.
TEST_F(ReaderBase, APictureTheDataCannotFillIsRefusedBeforeAllocation) {
  TFixedReader R;
  std::vector<TProgressStage> Stages;
  R.OnProgress = [&](TGraphic*, TProgressStage Stage, std::uint8_t, bool, const TRect&, const std::string&) {
    Stages.push_back(Stage);
  };
  TMemoryStream Good(std::vector<std::uint8_t>{'O', 'K', 1, 9});
  // Loads a picture first, so that the check for emptiness below proves the failed load dropped
  // it.
  R.LoadFromStream(Good);
  ASSERT_FALSE(R.Empty());
  Stages.clear();
  // The header asks for 200 rows of one byte and two bytes follow.
  TMemoryStream Short(std::vector<std::uint8_t>{'O', 'K', 200, 1, 2});
  try {
    R.LoadFromStream(Short);
    FAIL() << "loaded";
  } catch (const EInvalidGraphic& E) {
    EXPECT_STREQ(E.what(),
                 "Ne peux pas charger l'image. Les données du fichier FIXED ne peuvent pas remplir une image de 1 x 200 pixels.");
  }
  EXPECT_TRUE(R.Empty());
  // The error leaves LoadImage before its own EndStage, yet the opened stage is still closed, and
  // the transfer stage never starts.
  EXPECT_EQ(Stages, (std::vector<TProgressStage>{psStarting, psEnding}));
}

// A load its listener stops leaves no picture, where a failed one keeps
// the rows it reached.
TEST_F(ReaderBase, AStoppedLoadLeavesNoPicture) {
  TFixedReader R;
  R.OnProgress = [&](TGraphic*, TProgressStage Stage, std::uint8_t, bool, const TRect&, const std::string&) {
    // Raised from within RowDone at the first row, when the bitmap already exists.
    if (Stage == psRunning) throw EAbort();
  };
  TMemoryStream Good(std::vector<std::uint8_t>{'O', 'K', 2, 9, 9, 9});
  EXPECT_THROW(R.LoadFromStream(Good), EAbort);
  EXPECT_TRUE(R.Empty());
}

// A reader that sizes its picture past SetImageSize is a fault of the
// library, not of the file.
TEST_F(ReaderBase, SizingWithoutTheDataCheckIsCaught) {
  class TCarelessReader : public TFixedReader {
    void LoadImage(TStream&) override {
      SetPixelFormat(pf8bit);
      // Sets the size directly, so the amount of data was never checked.
      SetSize(4, 4);
    }
  } R;
  TMemoryStream S(std::vector<std::uint8_t>{'O', 'K', 1, 9});
  EXPECT_THROW(R.LoadFromStream(S), std::logic_error);
}

TEST_F(ReaderBase, AnUnrecognisedHeaderNamesTheFormat) {
  TFixedReader R;
  TMemoryStream S(std::vector<std::uint8_t>{'N', 'O', 1});
  try {
    R.LoadFromStream(S);
    FAIL() << "loaded";
  } catch (const EInvalidGraphic& E) {
    EXPECT_STREQ(E.what(), "Ne peux pas charger l'image. Format de fichier FIXED invalide ou inattendue.");
  }
}

TEST_F(ReaderBase, LoadsFromResources) {
  RegisterResource("PICTURE", {'O', 'K', 1, 42});
  RegisterResource(7, {'O', 'K', 2, 1, 2});
  TFixedReader R;
  // Registered in capitals and found in small letters: resource names ignore case.
  R.LoadFromResourceName("picture");
  EXPECT_EQ(R.ScanLine(0)[0], 42);
  R.LoadFromResourceID(7);
  EXPECT_EQ(R.Height(), 2);
  EXPECT_THROW(R.LoadFromResourceID(8), EResNotFound);
  // The registered resources outlive this test unless they are removed.
  UnregisterResources();
}

TEST_F(ReaderBase, ReadImagePropertiesResetsEverything) {
  TFixedReader R;
  TMemoryStream S(std::vector<std::uint8_t>{'O', 'K', 5});
  ASSERT_TRUE(R.ReadImageProperties(S, 0));
  // The qualified name runs the base version alone, which recognises no format and therefore
  // answers false, but puts the width of 7 and the strip list back to their defaults.
  EXPECT_FALSE(R.TZuridurArGraphic::ReadImageProperties(S, 0));
  const TImageProperties& P = R.ImageProperties();
  EXPECT_EQ(P.StoredGamma, 1.0f);
  EXPECT_EQ(P.ImageWidth, 0u);
  EXPECT_TRUE(P.StripRowCounts.empty());
  EXPECT_EQ(P.ColorModel, csUnknown);
}

TEST_F(ReaderBase, AssignCopiesPropertiesOnlyFromAnotherReader) {
  TFixedReader Source;
  TMemoryStream S(std::vector<std::uint8_t>{'O', 'K', 5});
  Source.ReadImageProperties(S, 0);
  // Reading the properties creates no bitmap, so one is made by hand, 2 wide against the 7 in the
  // properties, to tell the two apart.
  Source.SetPixelFormat(pf8bit);
  Source.SetSize(2, 2);
  TFixedReader Target;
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
