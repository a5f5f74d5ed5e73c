// The built-in formats: registered in this order when the library starts,
// unregistered in the library's own order when it ends.
#include "GraphicStrings.h"
#include "ZuridurAr/FileFormatList.h"
#include "ZuridurAr/readers/Autodesk.h"
#include "ZuridurAr/readers/CUT.h"
#include "ZuridurAr/readers/EPS.h"
#include "ZuridurAr/readers/PCD.h"
#include "ZuridurAr/readers/PCX.h"
#include "ZuridurAr/readers/PNG.h"
#include "ZuridurAr/readers/PPM.h"
#include "ZuridurAr/readers/PSD.h"
#include "ZuridurAr/readers/PSP.h"
#include "ZuridurAr/readers/RLA.h"
#include "ZuridurAr/readers/SGI.h"
#include "ZuridurAr/readers/TIFF.h"
#include "ZuridurAr/readers/Targa.h"
#include "platform/Icon.h"
#include "platform/JPEGImage.h"
#include "platform/Metafile.h"

namespace {

// One row holds the arguments of one RegisterFileFormat call. The texts are turned into
// std::string there, so a row must not hold a null pointer.
struct TBuiltInFormat {
  const char* Extension;
  const char* CommonText;
  const char* OwnText;
  // A set, because a format can be of several kinds: tiff is both ftMultiImage and ftRaster.
  TFormatTypes Kinds;
  // A function and not its result, so the class is asked for only when InitializeZuridurAr runs,
  // not while the program's static objects are being set up.
  TGraphicClass (*Class)();
};

// Each extension stands here once; a second row for it would raise EInvalidGraphic at startup. The
// rows of one class need not be neighbours: bmp comes first, while rle and dib, also of TBitmap,
// follow the JPEG rows. A row with a new class does not reach FinalizeZuridurAr by itself, since
// that names its classes on its own.
const TBuiltInFormat BuiltInFormats[] = {
    {"bmp", gesBitmaps, "", {ftRaster}, &TBitmap::StaticClass},
    {"ico", gesIcons, "", {ftRaster}, &TIcon::StaticClass},
    {"wmf", gesMetaFiles, "", {ftVector}, &TMetafile::StaticClass},
    {"emf", gesMetaFiles, gesEnhancedMetaFiles, {ftVector}, &TMetafile::StaticClass},
    {"jfif", gesJPGImages, gesJFIFImages, {ftRaster}, &TJPEGImage::StaticClass},
    {"jpg", "", gesJPGImages, {ftRaster}, &TJPEGImage::StaticClass},
    {"jpe", "", gesJPEImages, {ftRaster}, &TJPEGImage::StaticClass},
    {"jpeg", "", gesJPEGImages, {ftRaster}, &TJPEGImage::StaticClass},
    {"rle", gesBitmaps, gesRLEBitmaps, {ftRaster}, &TBitmap::StaticClass},
    {"dib", "", gesDIBs, {ftRaster}, &TBitmap::StaticClass},
    {"win", gesTruevision, "", {ftRaster}, &TTargaGraphic::StaticClass},
    {"vst", "", "", {ftRaster}, &TTargaGraphic::StaticClass},
    {"vda", "", "", {ftRaster}, &TTargaGraphic::StaticClass},
    {"tga", "", "", {ftRaster}, &TTargaGraphic::StaticClass},
    {"icb", "", "", {ftRaster}, &TTargaGraphic::StaticClass},
    {"tiff", gesTIFF, gesMacTIFF, {ftMultiImage, ftRaster}, &TTIFFGraphic::StaticClass},
    {"tif", "", gesPCTIF, {ftMultiImage, ftRaster}, &TTIFFGraphic::StaticClass},
    {"fax", "", gesGFIFax, {ftMultiImage, ftRaster}, &TTIFFGraphic::StaticClass},
    {"eps", gesEPS, "", {ftRaster}, &TEPSGraphic::StaticClass},
    {"pcx", gesZSoft, "", {ftRaster}, &TPCXGraphic::StaticClass},
    {"pcc", "", "", {ftRaster}, &TPCXGraphic::StaticClass},
    {"scr", "", gesZSoftWord, {ftRaster}, &TPCXGraphic::StaticClass},
    {"rpf", gesAliasWaveFront, "", {ftRaster}, &TRLAGraphic::StaticClass},
    {"rla", "", "", {ftRaster}, &TRLAGraphic::StaticClass},
    {"sgi", gesSGI, gesSGITrueColor, {ftRaster}, &TSGIGraphic::StaticClass},
    {"rgba", "", gesSGITrueColorAlpha, {ftRaster}, &TSGIGraphic::StaticClass},
    {"rgb", "", gesSGITrueColor, {ftRaster}, &TSGIGraphic::StaticClass},
    {"bw", "", gesSGIMono, {ftRaster}, &TSGIGraphic::StaticClass},
    {"psd", gesPhotoshop, "", {ftLayered, ftRaster}, &TPSDGraphic::StaticClass},
    {"pdd", "", "", {ftLayered, ftRaster}, &TPSDGraphic::StaticClass},
    {"psb", "", "", {ftLayered, ftRaster}, &TPSDGraphic::StaticClass},  // large documents
    {"ppm", gesPortable, gesPortablePixel, {ftRaster}, &TPPMGraphic::StaticClass},
    {"pgm", "", gesPortableGray, {ftRaster}, &TPPMGraphic::StaticClass},
    {"pbm", "", gesPortableMono, {ftRaster}, &TPPMGraphic::StaticClass},
    {"cel", gesAutoDesk, "", {ftRaster}, &TAutodeskGraphic::StaticClass},
    {"pic", gesAutoDesk, "", {ftRaster}, &TAutodeskGraphic::StaticClass},
    {"pcd", gesKodakPhotoCD, "", {ftRaster}, &TPCDGraphic::StaticClass},
    {"cut", gesHalo, "", {ftRaster}, &TCUTGraphic::StaticClass},
    {"psp", gesPaintShopPro, "", {ftRaster, ftVector}, &TPSPGraphic::StaticClass},
    {"pspimage", "", "", {ftRaster, ftVector}, &TPSPGraphic::StaticClass},
    {"tub", "", "", {ftRaster, ftVector}, &TPSPGraphic::StaticClass},
    {"png", gesPortableNetworkGraphic, "", {ftRaster}, &TPNGGraphic::StaticClass},
};

}  // namespace

// A second call without FinalizeZuridurAr replaces the registry and starts from the table again.
void InitializeZuridurAr() {
  FileFormatList = std::make_unique<TFileFormatList>();
  // The table's order is the order of registration; false refuses an extension already known.
  for (const auto& F : BuiltInFormats)
    FileFormatList->RegisterFileFormat(F.Extension, F.CommonText, F.OwnText, F.Kinds, false, F.Class());
}

// Takes formats out while the registry still exists, then destroys it. The order is written out
// here and differs from the table's, so a change to one does not carry over to the other.
void FinalizeZuridurAr() {
  // Nothing to do before InitializeZuridurAr or after an earlier call, since the reset below
  // leaves the pointer null.
  if (!FileFormatList) return;
  // With the empty extension one call clears a whole class: for TTIFFGraphic that is tiff, tif and
  // fax.
  for (TGraphicClass Class :
       {TPSPGraphic::StaticClass(), TPSDGraphic::StaticClass(), TTargaGraphic::StaticClass(),
        TTIFFGraphic::StaticClass(), TSGIGraphic::StaticClass(), TPCXGraphic::StaticClass(),
        TAutodeskGraphic::StaticClass(), TPCDGraphic::StaticClass(), TPPMGraphic::StaticClass(),
        TCUTGraphic::StaticClass(), TRLAGraphic::StaticClass()})
    FileFormatList->UnregisterFileFormat("", Class);
  // TBitmap is handled by extension, because an empty one would also take out bmp, which stays
  // registered up to the reset below.
  FileFormatList->UnregisterFileFormat("rle", TBitmap::StaticClass());
  FileFormatList->UnregisterFileFormat("dib", TBitmap::StaticClass());
  FileFormatList->UnregisterFileFormat("", TPNGGraphic::StaticClass());
  FileFormatList.reset();
}
