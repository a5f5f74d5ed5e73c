// zuridurar: look at a picture the way the library reads it.
//   zuridurar info [--json] FILE   the classes chosen for FILE, the one that reads it, its properties
//   zuridurar convert IN OUT       IN written as .png, .ppm (P6), .pam (P7 RGB_ALPHA) or .tga
//   zuridurar thumbnail -s SIZE IN OUT.png   IN shrunk to fit SIZE x SIZE, for file managers
// Before any, --pixel-limit N lets pictures of up to N pixels load, and
// --size WxH asks pictures that can be made at several sizes (metafiles,
// Photo-CD packs) for the one that best fits W x H.
// Errors print the library's message on stderr and exit non-zero.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PNGWriter.h"
#include "ProgressBar.h"
#include "Report.h"
#include "Thumbnail.h"
#include "ZuridurAr/FileFormatList.h"
#include "ZuridurAr/ZuridurAr.h"
#include "ZuridurAr/readers/Targa.h"
#include "platform/Picture.h"

namespace {

constexpr const char* ColorSchemeNames[] = {"csUnknown", "csIndexed", "csG",     "csGA",     "csRGB",
                                            "csRGBA",    "csBGR",     "csBGRA",  "csCMY",    "csCMYK",
                                            "csCIELab",  "csYCbCr",   "csPhotoYCC"};
constexpr const char* CompressionNames[] = {
    "ctUnknown", "ctNone",  "ctRLE",   "ctPackedBits", "ctLZW",      "ctFax3",     "ctFaxRLE", "ctFax4",
    "ctFaxRLEW", "ctLZ77",  "ctJPEG",  "ctOJPEG",      "ctThunderscan", "ctNext",  "ctIT8CTPAD", "ctIT8LW",
    "ctIT8MP",   "ctIT8BL", "ctPixarFilm", "ctPixarLog", "ctDCS",      "ctJBIG",     "ctPCDHuffmann"};
constexpr const char* PixelFormatNames[] = {"pfDevice", "pf1bit",  "pf4bit",  "pf8bit", "pf15bit",
                                            "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};
constexpr const char* ImageOptionNames[] = {"ioTiled", "ioBigEndian", "ioMinIsWhite", "ioReversed", "ioUseGamma"};

int Usage() {
  std::cerr << "usage: zuridurar [--pixel-limit N] [--size WxH] info [--json] FILE\n"
               "       zuridurar [--pixel-limit N] [--size WxH] convert IN OUT   (OUT ending in .png, .ppm, .pam or .tga)\n"
               "       zuridurar [--pixel-limit N] [--size WxH] thumbnail -s SIZE IN OUT.png\n";
  return 2;
}

std::string ClassName(TGraphicClass Class) { return Class ? std::string(Class->ClassName) : "none"; }

TGraphicClass ClassByExtension(const std::string& FileName) {
  std::string Extension = ExtractFileExt(FileName);
  return Extension.empty() ? nullptr : TPicture::FindExtension(Extension.substr(1));
}

// The class the picture loader uses (the extension's, or the one that
// recognises a misnamed file), or for an unknown extension the library
// reader that recognises the content.
TGraphicClass ReadingClass(const std::string& FileName) {
  TGraphicClass Class = TPicture::ClassForFile(FileName);
  return Class ? Class : FileFormatList->GraphicFromContent(FileName);
}

TSize PreferredSize;  // from --size
// Larger thumbnails are pictures, not thumbnails (file managers ask for 1024 at most).
constexpr std::int64_t ThumbnailLimit = 4096;

std::unique_ptr<TGraphic> LoadPicture(const std::string& FileName, TProgressBar* Bar = nullptr) {
  TGraphicClass Class = ReadingClass(FileName);
  if (!Class) {
    TPicture Picture;
    Picture.LoadFromFile(FileName);  // raises the loader's own message
  }
  std::unique_ptr<TGraphic> Graphic = Class->Create();
  Graphic->SetPreferredSize(PreferredSize);
  if (Bar) Bar->Follow(*Graphic);
  Graphic->LoadFromFile(FileName);
  return Graphic;
}

void ReportProperties(const TImageProperties& P, TReport& Report) {
  std::vector<std::string> Options;
  for (int i = ioTiled; i <= ioUseGamma; ++i)
    if (P.ImageOptions.Contains(static_cast<TImageOption>(i))) Options.push_back(ImageOptionNames[i]);
  Report.Add("format-version", P.FormatVersion);
  Report.AddWords("image-options", Options);
  Report.Add("image-width", P.ImageWidth);
  Report.Add("image-height", P.ImageHeight);
  Report.Add("color-model", ColorSchemeNames[P.ColorModel]);
  Report.Add("sample-bits", P.SampleBits);
  Report.Add("sample-count", P.SampleCount);
  Report.Add("pixel-bits", P.PixelBits);
  Report.Add("compression", CompressionNames[P.CompressionKind]);
  Report.AddNumber("gamma", P.StoredGamma);
  Report.AddNumbers("resolution", {P.ResolutionX, P.ResolutionY});
  Report.AddFlag("interlaced", P.IsInterlaced);
  Report.AddFlag("alpha", P.AlphaPresent);
}

void Describe(const std::string& FileName, TReport& Report) {
  TGraphicClass ByExtension = ClassByExtension(FileName);
  TGraphicClass ByContent = FileFormatList->GraphicFromContent(FileName);
  Report.Add("file", FileName);
  Report.Add("class-by-extension", ClassName(ByExtension));
  Report.Add("class-by-content", ClassName(ByContent));
  TGraphicClass Class = ReadingClass(FileName);
  Report.Add("read-by", ClassName(Class));
  Report.AddFlag("extension-disagrees", ByExtension && Class != ByExtension);
  if (Class && Class->InheritsFrom(TZuridurArGraphic::StaticClass())) {
    auto Reader = std::unique_ptr<TZuridurArGraphic>(static_cast<TZuridurArGraphic*>(Class->Create().release()));
    TFileStream Stream(FileName, fmOpenRead);
    bool Recognised = Reader->ReadImageProperties(Stream, 0);
    Report.AddFlag("header-recognised", Recognised);
    if (Recognised) ReportProperties(Reader->ImageProperties(), Report);
  }
  std::cout.flush();
  std::unique_ptr<TGraphic> Graphic = LoadPicture(FileName);
  const auto& Bitmap = dynamic_cast<const TBitmap&>(*Graphic);
  Report.Add("width", Bitmap.Width());
  Report.Add("height", Bitmap.Height());
  Report.Add("pixel-format", PixelFormatNames[Bitmap.PixelFormat()]);
  Report.Add("alpha-format", Bitmap.AlphaFormat() == afDefined ? "defined" : "ignored");
  Report.AddFlag("transparent", Bitmap.Transparent());
}

// With --json a failure still gives the object, its "error" the message.
int Info(const std::string& FileName, bool Json) {
  TReport Report(Json);
  try {
    Describe(FileName, Report);
  } catch (const std::exception& E) {
    if (Json) {
      Report.Add("error", E.what());
      Report.Finish();
    }
    throw;
  }
  Report.Finish();
  return 0;
}

// Portable map output: P6 drops alpha; P7 keeps it (255 where there is none).
void WriteNetpbm(const TBitmap& Bitmap, const std::string& FileName, bool WithAlpha) {
  TFileStream Out(FileName, fmCreate);
  std::string Header = WithAlpha ? "P7\nWIDTH " + std::to_string(Bitmap.Width()) + "\nHEIGHT " +
                                       std::to_string(Bitmap.Height()) +
                                       "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                                 : "P6\n" + std::to_string(Bitmap.Width()) + " " + std::to_string(Bitmap.Height()) +
                                       "\n255\n";
  Out.WriteBuffer(Header.data(), static_cast<std::int64_t>(Header.size()));
  if (Bitmap.Empty()) return;  // no pixels, whatever width or height a file claimed
  std::vector<std::uint8_t> RGBA(static_cast<std::size_t>(Bitmap.Width()) * 4);
  std::vector<std::uint8_t> RGB(static_cast<std::size_t>(Bitmap.Width()) * 3);
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    Bitmap.ReadRGBA(Y, RGBA.data());
    if (WithAlpha) {
      Out.WriteBuffer(RGBA.data(), static_cast<std::int64_t>(RGBA.size()));
      continue;
    }
    for (std::size_t X = 0; X < static_cast<std::size_t>(Bitmap.Width()); ++X)
      for (int k = 0; k < 3; ++k) RGB[3 * X + k] = RGBA[4 * X + k];
    Out.WriteBuffer(RGB.data(), static_cast<std::int64_t>(RGB.size()));
  }
}

// PNG output with the bar following its rows too.
void WritePNGFile(const TBitmap& Bitmap, const std::string& FileName, TProgressBar& Bar) {
  Bar.Stage("Écriture", std::int64_t(Bitmap.Width()) * Bitmap.Height());
  WritePNG(Bitmap, FileName, [&](int Rows) { Bar.Update(Rows * 100 / Bitmap.Height()); });
}

int Convert(const std::string& Input, const std::string& Output) {
  std::string Kind = LowerCase(ExtractFileExt(Output));
  if (Kind != ".png" && Kind != ".ppm" && Kind != ".pam" && Kind != ".tga") {
    std::cerr << "zuridurar: format de sortie inconnu \"" << Kind << "\" (.png, .ppm, .pam ou .tga)\n";
    return 2;
  }
  TProgressBar Bar;
  std::unique_ptr<TGraphic> Graphic = LoadPicture(Input, &Bar);
  const auto& Bitmap = dynamic_cast<const TBitmap&>(*Graphic);
  if (Kind == ".png") {
    WritePNGFile(Bitmap, Output, Bar);
  } else if (Kind == ".tga") {
    TTargaGraphic Targa;
    Targa.Assign(Bitmap);
    Targa.SaveToFile(Output);
  } else {
    WriteNetpbm(Bitmap, Output, Kind == ".pam");
  }
  return 0;
}

// Pictures made at several sizes are asked for the one that fits the
// thumbnail, unless --size chose.
int Thumbnail(int Size, const std::string& Input, const std::string& Output) {
  if (LowerCase(ExtractFileExt(Output)) != ".png") return Usage();
  if (PreferredSize == TSize{}) PreferredSize = {Size, Size};
  TProgressBar Bar;
  std::unique_ptr<TGraphic> Graphic = LoadPicture(Input, &Bar);
  TBitmap Small;
  MakeThumbnail(dynamic_cast<const TBitmap&>(*Graphic), Size, Small);
  WritePNGFile(Small, Output, Bar);
  return 0;
}

// Reads a whole decimal number of Text into Value.
bool ParseNumber(std::string_view Text, std::int64_t& Value) {
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Error == std::errc() && End == Text.data() + Text.size() && Value >= 0;
}

// Takes the leading options off Args; false for a malformed one.
bool ParseOptions(std::vector<std::string>& Args) {
  while (Args.size() >= 2 && Args[0].starts_with("--")) {
    const std::string_view Value = Args[1];
    if (Args[0] == "--pixel-limit") {
      std::int64_t Limit = 0;
      if (!ParseNumber(Value, Limit)) return false;
      TBitmap::SetPixelLimit(Limit);
    } else if (Args[0] == "--size") {
      const std::size_t X = Value.find('x');
      std::int64_t W = 0, H = 0;
      if (X == std::string_view::npos || !ParseNumber(Value.substr(0, X), W) || !ParseNumber(Value.substr(X + 1), H) ||
          W < 1 || H < 1 || W > INT32_MAX || H > INT32_MAX)
        return false;
      PreferredSize = {static_cast<std::int32_t>(W), static_cast<std::int32_t>(H)};
    } else {
      return false;
    }
    Args.erase(Args.begin(), Args.begin() + 2);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  if (!ParseOptions(Args)) return Usage();
  TZuridurArLibrary Library;
  try {
    if (Args.size() == 2 && Args[0] == "info") return Info(Args[1], false);
    if (Args.size() == 3 && Args[0] == "info" && Args[1] == "--json") return Info(Args[2], true);
    if (Args.size() == 3 && Args[0] == "convert") return Convert(Args[1], Args[2]);
    std::int64_t Size = 0;
    if (Args.size() == 5 && Args[0] == "thumbnail" && Args[1] == "-s" && ParseNumber(Args[2], Size) && Size >= 1 &&
        Size <= ThumbnailLimit)
      return Thumbnail(static_cast<int>(Size), Args[3], Args[4]);
    return Usage();
  } catch (const std::exception& E) {
    std::cout.flush();
    std::cerr << E.what() << "\n";
    return 1;
  }
}
