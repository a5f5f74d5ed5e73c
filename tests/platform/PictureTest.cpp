/*
 * Checks how TPicture picks a graphic class for a file, by extension first and by content when
 * that class's probe refuses, and what a failed load leaves behind. Small TBitmap subclasses play
 * the formats: they accept or refuse a file by its first byte alone. The fixture writes the files
 * into a directory of its own and registers "gd" before a test; registrations belong to TPicture
 * as a whole, not to one object, so they are taken back after every test. Tests that need more
 * formats add them on top.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/Picture.h"

namespace {

// A picture class that loads any file whose first byte is 'G'.
class TGoodGraphic : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TGoodGraphic, TBitmap)
  void LoadFromStream(TStream& Stream) override {
    char C = 0;
    // ReadBuffer raises when the byte is missing, so an empty file ends in EReadError here, not in
    // EInvalidGraphic.
    Stream.ReadBuffer(&C, 1);
    if (C != 'G') throw EInvalidGraphic("not good");
    SetPixelFormat(pf24bit);
    SetSize(2, 1);
  }
};
DEFINE_GRAPHIC_CLASS(TGoodGraphic)

class TOtherGraphic : public TGoodGraphic {
  // Loading is inherited, so a loaded picture looks the same as TGoodGraphic's; only the class
  // identity tells the two apart.
  DECLARE_GRAPHIC_CLASS(TOtherGraphic, TGoodGraphic)
};
DEFINE_GRAPHIC_CLASS(TOtherGraphic)

// Picture classes with a signature: the first byte, 'A' or 'B'.
template <char Signature>
class TSignedGraphic : public TBitmap {
public:
  // Puts the position back, so that the load after the probe starts at the same byte. Read is used
  // and not ReadBuffer: on an empty stream it gives 0 and the answer is false, without an
  // exception.
  static bool CanLoad(TStream& Stream) {
    const std::int64_t Start = Stream.Position();
    char C = 0;
    const bool Read = Stream.Read(&C, 1) == 1;
    Stream.SetPosition(Start);
    return Read && C == Signature;
  }
  void LoadFromStream(TStream& Stream) override {
    // The content is checked again because the extension's class also gets files that no probe
    // recognised: 'X' in a .pa file must end here with "not A".
    if (!CanLoad(Stream)) throw EInvalidGraphic(std::string("not ") + Signature);
    SetPixelFormat(pf24bit);
    SetSize(1, 1);
  }
};

class TAGraphic : public TSignedGraphic<'A'> {
  // The macro is given TBitmap and not the direct base, TSignedGraphic<'A'>, which has no such
  // declaration of its own.
  DECLARE_GRAPHIC_CLASS(TAGraphic, TBitmap)
};
DEFINE_GRAPHIC_CLASS(TAGraphic)

class TBGraphic : public TSignedGraphic<'B'> {
  DECLARE_GRAPHIC_CLASS(TBGraphic, TBitmap)
};
DEFINE_GRAPHIC_CLASS(TBGraphic)

class PictureLoader : public ::testing::Test {
protected:
  // The process id keeps test processes that run at the same time out of each other's files.
  std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("perlindre-picture-" + std::to_string(getpid()));
  void SetUp() override {
    std::filesystem::create_directories(Dir);
    TPicture::RegisterFileFormat("gd", "Good", TGoodGraphic::StaticClass());
  }
  void TearDown() override {
    // These calls also name classes the test did not register or has already unregistered, so
    // unregistering must accept a class without a registration.
    TPicture::UnregisterGraphicClass(TGoodGraphic::StaticClass());
    TPicture::UnregisterGraphicClass(TOtherGraphic::StaticClass());
    TPicture::UnregisterGraphicClass(TAGraphic::StaticClass());
    TPicture::UnregisterGraphicClass(TBGraphic::StaticClass());
    std::filesystem::remove_all(Dir);
  }
  std::string File(const std::string& Name, const std::string& Content) {
    std::string Path = (Dir / Name).string();
    // The temporary stream closes at the end of the statement, so the content is written out
    // before the path reaches a loader.
    std::ofstream(Path, std::ios::binary) << Content;
    return Path;
  }
};

TEST_F(PictureLoader, PicksTheClassByExtensionWhateverItsCase) {
  TPicture P;
  P.LoadFromFile(File("a.GD", "G"));
  ASSERT_TRUE(P.Graphic());
  EXPECT_EQ(P.Graphic()->ClassType(), TGoodGraphic::StaticClass());
  EXPECT_EQ(P.Bitmap()->Width(), 2);
}

TEST_F(PictureLoader, FailuresKeepThePreviousGraphic) {
  TPicture P;
  P.LoadFromFile(File("first.gd", "G"));
  TGraphic* First = P.Graphic();
  // Four ways to fail: the class refuses the content, the extension is unknown, there is no
  // extension, the file cannot be opened.
  EXPECT_THROW(P.LoadFromFile(File("bad.gd", "X")), EInvalidGraphic);
  EXPECT_THROW(P.LoadFromFile(File("notes.txt", "G")), EInvalidGraphic);
  EXPECT_THROW(P.LoadFromFile(File("noextension", "G")), EInvalidGraphic);
  EXPECT_THROW(P.LoadFromFile((Dir / "missing.gd").string()), EFOpenError);
  EXPECT_EQ(P.Graphic(), First);
}

// A file under the extension of a format whose probe refuses it is read by
// the class that recognises it; without such a class, or when the
// extension's class cannot probe, the extension decides.
TEST_F(PictureLoader, MisnamedFilesGoToTheClassThatRecognisesThem) {
  TPicture::RegisterFileFormat("pa", "A", TAGraphic::StaticClass());
  TPicture::RegisterFileFormat("pb", "B", TBGraphic::StaticClass());
  // In b-named-a.pa the 'B' is refused by TAGraphic's probe and taken by TBGraphic's. In
  // no-probe.gd the 'B' would suit TBGraphic too, but TGoodGraphic has no CanLoad to refuse it
  // with, so it keeps the file and fails in its own loader.
  struct {
    const char* Name;
    const char* Content;
    TGraphicClass Expected;
    const char* Message;  // of the load, "" when it loads
  } const Cases[] = {
      {"right.pa", "A", TAGraphic::StaticClass(), ""},
      {"b-named-a.pa", "B", TBGraphic::StaticClass(), ""},
      {"a-named-b.PB", "A", TAGraphic::StaticClass(), ""},
      {"unknown-content.pa", "X", TAGraphic::StaticClass(), "not A"},
      {"empty.pb", "", TBGraphic::StaticClass(), "not B"},
      {"no-probe.gd", "B", TGoodGraphic::StaticClass(), "not good"},
      {"unknown-extension.txt", "A", nullptr, "Extension de fichier image inconnue (.txt)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = File(Case.Name, Case.Content);
    // A class is given even when the load will fail: unknown-content.pa gives TAGraphic, and only
    // LoadFromStream raises.
    EXPECT_EQ(TPicture::ClassForFile(Path), Case.Expected);
    TPicture P;
    std::string Message;
    try {
      P.LoadFromFile(Path);
    } catch (const EInvalidGraphic& E) {
      Message = E.Message();
    }
    EXPECT_EQ(Message, Case.Message);
    if (!*Case.Message) {
      EXPECT_EQ(P.Graphic()->ClassType(), Case.Expected);
    }
  }
  EXPECT_THROW(TPicture::ClassForFile((Dir / "missing.pa").string()), EFOpenError);
}

TEST_F(PictureLoader, TheLatestRegistrationWinsUntilItsClassIsUnregistered) {
  // Lies over the "gd" registration from SetUp, which must show again once this one is gone.
  TPicture::RegisterFileFormat("GD", "Other", TOtherGraphic::StaticClass());
  EXPECT_EQ(TPicture::FindExtension("gd"), TOtherGraphic::StaticClass());
  TPicture::UnregisterGraphicClass(TOtherGraphic::StaticClass());
  EXPECT_EQ(TPicture::FindExtension("gd"), TGoodGraphic::StaticClass());
  TPicture::UnregisterGraphicClass(TGoodGraphic::StaticClass());
  EXPECT_EQ(TPicture::FindExtension("gd"), nullptr);
}

TEST_F(PictureLoader, ProgressIsPassedToTheLoadedGraphic) {
  TPicture P;
  int Calls = 0;
  P.OnProgress = [&](TGraphic*, TProgressStage, std::uint8_t, bool, const TRect&, const std::string&) { ++Calls; };
  P.LoadFromFile(File("p.gd", "G"));
  // TGoodGraphic's loader reports no progress itself, so the one counted call is this one.
  P.Graphic()->Progress(psStarting, 0, false, TRect{}, "x");
  EXPECT_EQ(Calls, 1);
}

}  // namespace
