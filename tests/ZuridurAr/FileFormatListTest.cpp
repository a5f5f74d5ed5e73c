/*
 * Checks the registry that links file extensions to graphic classes: finding, adding, replacing
 * and removing them, building the filter text for file dialogs, and picking a class by content.
 * Most tests work on the global FileFormatList, which the fixture sets up before each test and
 * tears down after it, so changes do not carry over. The registry also passes its entries to
 * TPicture, the loader, so several tests look at both sides after a change. Content probing uses a
 * separate list and two small classes that each recognise one byte.
 */
#include <gtest/gtest.h>

#include "GraphicStrings.h"
#include "ZuridurAr/FileFormatList.h"
#include "ZuridurAr/ZuridurAr.h"
#include "ZuridurAr/readers/PNG.h"
#include "ZuridurAr/readers/PSD.h"
#include "ZuridurAr/readers/Targa.h"
#include "platform/Picture.h"

namespace {

// The built-in registry, set up and torn down around every test.
class Registry : public ::testing::Test {
protected:
  void SetUp() override { InitializeZuridurAr(); }
  void TearDown() override { FinalizeZuridurAr(); }
  // The reference is good only until FinalizeZuridurAr, which leaves FileFormatList empty.
  TFileFormatList& List() { return *FileFormatList; }
  std::vector<std::string> Extensions() {
    std::vector<std::string> E;
    List().GetExtensionList(E);
    return E;
  }
  // Gives the extensions in the registry's order. Classes are compared by the address of their
  // description.
  std::vector<std::string> ExtensionsOf(TGraphicClass C) {
    std::vector<std::string> E;
    for (const auto& Entry : List().ExtensionEntries())
      if (Entry->OwnerEntry->ImageClass == C) E.push_back(Entry->ExtensionName);
    return E;
  }
};

TEST_F(Registry, FindExtensionIgnoresCaseButNotTheDot) {
  int Index = List().FindExtension("tga");
  // ASSERT, because a result of -1 would make the comparison below meaningless.
  ASSERT_GE(Index, 0);
  EXPECT_EQ(List().FindExtension("TgA"), Index);
  EXPECT_EQ(List().FindExtension(".tga"), -1);
  EXPECT_EQ(List().FindExtension(""), -1);
}

TEST_F(Registry, GraphicFromExtensionDropsEverythingUpToTheFirstDot) {
  TGraphicClass Targa = TTargaGraphic::StaticClass();
  EXPECT_EQ(List().GraphicFromExtension("tga"), Targa);
  EXPECT_EQ(List().GraphicFromExtension(".tga"), Targa);
  EXPECT_EQ(List().GraphicFromExtension("photo.TGA"), Targa);
  // Only "photo." is dropped, which leaves "old.tga", and that is not a registered extension.
  EXPECT_EQ(List().GraphicFromExtension("photo.old.tga"), nullptr);
  EXPECT_EQ(List().GraphicFromExtension("xyz"), nullptr);
}

TEST_F(Registry, DuplicateRegistrationRaisesAndChangesNothing) {
  auto Before = Extensions();
  try {
    List().RegisterFileFormat("tga", "X", "Y", {ftRaster}, false, TPNGGraphic::StaticClass());
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Tentative de re-enregistrement des fichiers tga.");
  }
  // The exception has to come before anything is stored: the list stays the same, tga keeps its
  // class, and TPNGGraphic keeps its description instead of taking "X".
  EXPECT_EQ(Extensions(), Before);
  EXPECT_EQ(List().GraphicFromExtension("tga"), TTargaGraphic::StaticClass());
  EXPECT_EQ(List().GetDescription(TPNGGraphic::StaticClass()), gesPortableNetworkGraphic);
}

TEST_F(Registry, ReplacingMovesOneExtensionToTheNewClass) {
  // The fifth argument allows replacement, and the upper-case "TGA" still finds the existing tga.
  List().RegisterFileFormat("TGA", "Nouveau", "", {ftRaster}, true, TPNGGraphic::StaticClass());
  EXPECT_EQ(List().GraphicFromExtension("tga"), TPNGGraphic::StaticClass());
  EXPECT_EQ(ExtensionsOf(TTargaGraphic::StaticClass()), (std::vector<std::string>{"win", "vst", "vda", "icb"}));
  // UseCount is the number of extensions a class has: five for Targa in the built-in table, four
  // once tga has moved away.
  EXPECT_EQ(List().ClassEntries()[List().FindGraphicClass(TTargaGraphic::StaticClass())]->UseCount, 4);
  // The description given with the new extension replaces the one TPNGGraphic had.
  EXPECT_EQ(List().GetDescription(TPNGGraphic::StaticClass()), "Nouveau");
  EXPECT_EQ(TPicture::FindExtension("tga"), TPNGGraphic::StaticClass()) << "handed on to the loader";
}

TEST_F(Registry, ReplacingTheLastExtensionOfAClassDropsItsEntry) {
  // png is the only extension of TPNGGraphic, so taking it away brings the use count to nothing
  // and the class entry goes with it. A class without an entry has an empty description.
  List().RegisterFileFormat("png", "", "", {ftRaster}, true, TTargaGraphic::StaticClass());
  EXPECT_EQ(List().FindGraphicClass(TPNGGraphic::StaticClass()), -1);
  EXPECT_EQ(List().GetDescription(TPNGGraphic::StaticClass()), "");
}

TEST_F(Registry, UnregisteringAClassRemovesAllItsExtensions) {
  // An empty extension together with a class means all extensions of that class.
  List().UnregisterFileFormat("", TTargaGraphic::StaticClass());
  for (const char* E : {"win", "vst", "vda", "tga", "icb"}) EXPECT_EQ(List().FindExtension(E), -1) << E;
  EXPECT_EQ(List().FindGraphicClass(TTargaGraphic::StaticClass()), -1);
  EXPECT_EQ(TPicture::FindExtension("tga"), nullptr);
  // The built-in table has 42 extensions, five of them Targa's.
  EXPECT_EQ(Extensions().size(), 42u - 5u);
  List().UnregisterFileFormat("", TTargaGraphic::StaticClass());  // unknown now: nothing happens
  List().UnregisterFileFormat("nothing", nullptr);
  EXPECT_EQ(Extensions().size(), 42u - 5u);
}

TEST_F(Registry, UnregisteringOneExtensionKeepsTheLoaderForTheOthers) {
  // An extension with a null class removes just that extension.
  List().UnregisterFileFormat("pdd", nullptr);
  EXPECT_EQ(List().FindExtension("pdd"), -1);
  // The two sides differ here on purpose of the check: the registry forgets pdd at once, while the
  // loader keeps all of the class's extensions until the last one is removed. After psb goes, even
  // psd is unknown to the loader.
  EXPECT_EQ(TPicture::FindExtension("pdd"), TPSDGraphic::StaticClass()) << "the class keeps psd";
  List().UnregisterFileFormat("psd", nullptr);
  EXPECT_EQ(TPicture::FindExtension("psb"), TPSDGraphic::StaticClass());
  List().UnregisterFileFormat("psb", nullptr);
  EXPECT_EQ(List().FindGraphicClass(TPSDGraphic::StaticClass()), -1);
  EXPECT_EQ(TPicture::FindExtension("psd"), nullptr);
}

TEST_F(Registry, TheBuiltInTableInItsOrder) {
  // The order matters beyond this test: unsorted filters list the extensions in it, and content
  // probing follows the order of the classes.
  EXPECT_EQ(Extensions(), (std::vector<std::string>{
                              "bmp", "ico", "wmf", "emf", "jfif", "jpg", "jpe", "jpeg", "rle", "dib",
                              "win", "vst", "vda", "tga", "icb", "tiff", "tif", "fax", "eps", "pcx",
                              "pcc", "scr", "rpf", "rla", "sgi", "rgba", "rgb", "bw", "psd", "pdd",
                              "psb", "ppm", "pgm", "pbm", "cel", "pic", "pcd", "cut", "psp", "pspimage",
                              "tub", "png"}));
  // The 42 extensions share 17 classes, and each class appears once.
  std::vector<std::pair<std::string, std::string>> Descriptions;
  for (const auto& Entry : List().ClassEntries())
    Descriptions.emplace_back(Entry->ImageClass->ClassName, Entry->ClassDescription);
  EXPECT_EQ(Descriptions, (std::vector<std::pair<std::string, std::string>>{
                              {"TBitmap", "Bitmaps Windows"},
                              {"TIcon", "Icone Windows"},
                              {"TMetafile", "Metafiles Windows"},
                              {"TJPEGImage", "Images JPG"},
                              {"TTargaGraphic", "Images Truevision"},
                              {"TTIFFGraphic", "Images Tagged image file format"},
                              {"TEPSGraphic", "Postcript encapsulé"},
                              {"TPCXGraphic", "Images ZSoft Paintbrush"},
                              {"TRLAGraphic", "Images Alias/Wavefront"},
                              {"TSGIGraphic", "Images SGI"},
                              {"TPSDGraphic", "Images Photoshop"},
                              {"TPPMGraphic", "Images Portable map"},
                              {"TAutodeskGraphic", "Images Autodesk"},
                              {"TPCDGraphic", "Images Kodak Photo-CD"},
                              {"TCUTGraphic", "Images Dr. Halo"},
                              {"TPSPGraphic", "Images Paintshop Pro"},
                              {"TPNGGraphic", "Images Portable network graphic"}}));
}

TEST_F(Registry, TheLoaderGetsTheOwnTextOrTheClassDescription) {
  std::map<std::string, std::string> Loader;
  // An extension registered with a text of its own, such as emf, reaches the loader with that
  // text; icb has none and gets the description of TTargaGraphic.
  for (const auto& F : TPicture::FileFormats()) Loader[F.Extension] = F.Description;
  EXPECT_EQ(Loader["emf"], "Metafiles Windows améliorés");
  EXPECT_EQ(Loader["icb"], "Images Truevision");
  EXPECT_EQ(Loader["jfif"], "Images JFIF");
  EXPECT_EQ(Loader["tiff"], "Images TIFF Macintosh");
  EXPECT_EQ(Loader["scr"], "Capture d'ecrant Word 5.x");
  EXPECT_EQ(Loader["pcc"], "Images ZSoft Paintbrush");
  EXPECT_EQ(Loader["pic"], "Images Autodesk");
  EXPECT_EQ(Loader.size(), 42u);
}

TEST_F(Registry, FinalisationLeavesTheLoaderEmpty) {
  FinalizeZuridurAr();
  EXPECT_TRUE(TPicture::FileFormats().empty());
  EXPECT_FALSE(FileFormatList);
  InitializeZuridurAr();  // for TearDown
}

TEST_F(Registry, GetGraphicFilter) {
  TFileFormatList& L = List();
  // Without foCompact every extension has an entry and its own text, so emf differs from wmf.
  // foIncludeExtension adds the patterns in brackets after the text.
  EXPECT_EQ(L.GetGraphicFilter({ftVector}, fstNone, {foIncludeExtension}, nullptr),
            "Metafiles Windows (*.wmf)|*.wmf|Metafiles Windows améliorés (*.emf)|*.emf|"
            "Images Paintshop Pro (*.psp)|*.psp|Images Paintshop Pro (*.pspimage)|*.pspimage|"
            "Images Paintshop Pro (*.tub)|*.tub");
  // foCompact joins the extensions of a class in one entry under the class description, so the
  // separate text of emf no longer appears.
  EXPECT_EQ(L.GetGraphicFilter({ftVector}, fstNone, {foCompact, foIncludeExtension}, nullptr),
            "Metafiles Windows (*.wmf; *.emf)|*.wmf; *.emf|"
            "Images Paintshop Pro (*.psp; *.pspimage; *.tub)|*.psp; *.pspimage; *.tub");
  // foIncludeAll puts one entry with all the patterns in front. The brackets are gone because
  // foIncludeExtension is not set.
  EXPECT_EQ(L.GetGraphicFilter({ftVector}, fstNone, {foCompact, foIncludeAll}, nullptr),
            "Toutes les images|*.wmf; *.emf; *.psp; *.pspimage; *.tub|Metafiles Windows|*.wmf; *.emf|"
            "Images Paintshop Pro|*.psp; *.pspimage; *.tub");
  // An empty set of types does not restrict anything; here the class does. Sorting turns the
  // table's win, vst, vda, tga, icb into alphabetical order.
  EXPECT_EQ(L.GetGraphicFilter({}, fstBoth, {foCompact, foIncludeExtension}, TTargaGraphic::StaticClass()),
            "Images Truevision (*.icb; *.tga; *.vda; *.vst; *.win)|*.icb; *.tga; *.vda; *.vst; *.win");
  // With no matching format the result is empty, without even the entry for all images.
  EXPECT_EQ(L.GetGraphicFilter({ftAnimation}, fstNone, {foIncludeAll}, nullptr), "");
}

TEST_F(Registry, SortedDescriptionsDropEqualOnes) {
  std::string Filter = List().GetGraphicFilter({}, fstDescription, {}, nullptr);
  // The closing bar matters: "|*.rgb|" must not be found in "|*.rgba", which stays.
  for (const char* Dropped : {"pic", "pcc", "vst", "vda", "tga", "icb", "rla", "rgb", "pdd", "psb", "pspimage", "tub"})
    EXPECT_EQ(Filter.find(std::string("|*.") + Dropped + "|"), std::string::npos) << Dropped;
  // No closing bar here, since the last entry of a filter has none after its pattern.
  for (const char* Kept : {"cel", "pcx", "win", "rpf", "sgi", "psd", "rgba"})
    EXPECT_NE(Filter.find(std::string("|*.") + Kept), std::string::npos) << Kept;
  EXPECT_EQ(Filter.rfind("Bitmaps Windows|*.bmp|Bitmaps Windows (Device independant)|*.dib|", 0), 0u) << Filter;
  EXPECT_TRUE(Filter.ends_with("Postcript encapsulé|*.eps")) << "é sorts as e";
}

// Probing: classes of a private registry that recognise a one-byte magic.
template <char Magic>
class TProbe : public TZuridurArGraphic {
public:
  // The local static gives each instantiation one description at a fixed address, so TProbe<'A'>
  // and TProbe<'B'> count as different classes.
  static TGraphicClass StaticClass() {
    static const TGraphicClassInfo Info =
        graphic_class_detail::Describe<TProbe, TZuridurArGraphic>(Magic == 'A' ? "TProbeA" : "TProbeB");
    return &Info;
  }
  TGraphicClass ClassType() const override { return StaticClass(); }
  // Reads one byte and puts the position back, so that the next class probed sees the same
  // content. At the end of the stream Read does not return 1, and the unread C is not taken as a
  // match.
  static bool CanLoad(TStream& S) {
    char C = 0;
    std::int64_t Start = S.Position();
    bool Match = S.Read(&C, 1) == 1 && C == Magic;
    S.SetPosition(Start);
    return Match;
  }
};

TEST(RegistryProbing, FirstClassThatRecognisesTheContentInRegistrationOrder) {
  // A list of its own, apart from the global registry, so only the classes registered here are
  // probed.
  TFileFormatList L;
  L.RegisterFileFormat("bmp", "B", "", {ftRaster}, false, TBitmap::StaticClass());
  L.RegisterFileFormat("a", "A", "", {ftRaster}, false, TProbe<'A'>::StaticClass());
  L.RegisterFileFormat("b", "B", "", {ftRaster}, false, TProbe<'B'>::StaticClass());
  L.RegisterFileFormat("a2", "A", "", {ftRaster}, false, TProbe<'A'>::StaticClass());
  TMemoryStream S(std::vector<std::uint8_t>{'x', 'B', 'A'});
  // Probing starts at the current position, not at 0: at 1 it meets 'B', which TProbe<'A'> turns
  // down before TProbe<'B'> accepts it. The position is still 1 afterwards.
  S.SetPosition(1);
  EXPECT_EQ(L.GraphicFromContent(S), TProbe<'B'>::StaticClass());
  EXPECT_EQ(S.Position(), 1);
  S.SetPosition(2);
  EXPECT_EQ(L.GraphicFromContent(S), TProbe<'A'>::StaticClass());
  S.SetPosition(0);
  EXPECT_EQ(L.GraphicFromContent(S), nullptr) << "the bitmap class is never probed";
  // The overload that takes a file name opens the file, so a missing file raises an exception
  // instead of giving a null class.
  EXPECT_THROW(L.GraphicFromContent(std::string("/nonexistent/file.a")), EFOpenError);
  // The loader is shared by the whole program, so Clear must take this list's extensions out of it
  // as well.
  L.Clear();
  EXPECT_EQ(TPicture::FindExtension("a"), nullptr);
}

TEST_F(Registry, LibraryClassesAreProbedInTableOrder) {
  std::vector<std::string_view> Probed;
  // Keeps the classes derived from TZuridurArGraphic; TBitmap, TIcon, TMetafile and TJPEGImage are
  // not among them.
  for (const auto& Entry : List().ClassEntries())
    if (Entry->ImageClass->InheritsFrom(TZuridurArGraphic::StaticClass())) Probed.push_back(Entry->ImageClass->ClassName);
  EXPECT_EQ(Probed, (std::vector<std::string_view>{"TTargaGraphic", "TTIFFGraphic", "TEPSGraphic", "TPCXGraphic",
                                                   "TRLAGraphic", "TSGIGraphic", "TPSDGraphic", "TPPMGraphic",
                                                   "TAutodeskGraphic", "TPCDGraphic", "TCUTGraphic", "TPSPGraphic",
                                                   "TPNGGraphic"}));
  // With nothing to read, none of the library's classes may claim the stream.
  TMemoryStream Empty;
  EXPECT_EQ(List().GraphicFromContent(Empty), nullptr);
}

}  // namespace
