// zuridurar: look at a picture the way the library reads it.
//   zuridurar info FILE         the classes chosen for FILE, the one that reads it, its properties
//   zuridurar convert IN OUT    IN written as .ppm (P6), .pam (P7 RGB_ALPHA) or .tga
// Before either, --pixel-limit N lets pictures of up to N pixels load, and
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
  std::cerr << "usage: zuridurar [--pixel-limit N] [--size WxH] info FILE\n"
               "       zuridurar [--pixel-limit N] [--size WxH] convert IN OUT   (OUT ending in .ppm, .pam or .tga)\n";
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

std::unique_ptr<TGraphic> LoadPicture(const std::string& FileName) {
  TGraphicClass Class = ReadingClass(FileName);
  if (!Class) {
    TPicture Picture;
    Picture.LoadFromFile(FileName);  // raises the loader's own message
  }
  std::unique_ptr<TGraphic> Graphic = Class->Create();
  Graphic->SetPreferredSize(PreferredSize);
  Graphic->LoadFromFile(FileName);
  return Graphic;
}

void PrintProperties(const TImageProperties& P) {
  std::string Options;
  for (int i = ioTiled; i <= ioUseGamma; ++i)
    if (P.ImageOptions.Contains(static_cast<TImageOption>(i))) {
      if (!Options.empty()) Options += ' ';
      Options += ImageOptionNames[i];
    }
  std::cout << "format-version: " << P.FormatVersion << "\n"
            << "image-options: " << Options << "\n"
            << "image-width: " << P.ImageWidth << "\n"
            << "image-height: " << P.ImageHeight << "\n"
            << "color-model: " << ColorSchemeNames[P.ColorModel] << "\n"
            << "sample-bits: " << int(P.SampleBits) << "\n"
            << "sample-count: " << int(P.SampleCount) << "\n"
            << "pixel-bits: " << int(P.PixelBits) << "\n"
            << "compression: " << CompressionNames[P.CompressionKind] << "\n"
            << "gamma: " << P.StoredGamma << "\n"
            << "resolution: " << P.ResolutionX << " " << P.ResolutionY << "\n"
            << "interlaced: " << (P.IsInterlaced ? "yes" : "no") << "\n"
            << "alpha: " << (P.AlphaPresent ? "yes" : "no") << "\n";
}

int Info(const std::string& FileName) {
  TGraphicClass ByExtension = ClassByExtension(FileName);
  TGraphicClass ByContent = FileFormatList->GraphicFromContent(FileName);
  std::cout << "file: " << FileName << "\n"
            << "class-by-extension: " << ClassName(ByExtension) << "\n"
            << "class-by-content: " << ClassName(ByContent) << "\n";
  TGraphicClass Class = ReadingClass(FileName);
  std::cout << "read-by: " << ClassName(Class) << "\n"
            << "extension-disagrees: " << (ByExtension && Class != ByExtension ? "yes" : "no") << "\n";
  if (Class && Class->InheritsFrom(TZuridurArGraphic::StaticClass())) {
    auto Reader = std::unique_ptr<TZuridurArGraphic>(static_cast<TZuridurArGraphic*>(Class->Create().release()));
    TFileStream Stream(FileName, fmOpenRead);
    bool Recognised = Reader->ReadImageProperties(Stream, 0);
    std::cout << "header-recognised: " << (Recognised ? "yes" : "no") << "\n";
    if (Recognised) PrintProperties(Reader->ImageProperties());
  }
  std::cout.flush();
  std::unique_ptr<TGraphic> Graphic = LoadPicture(FileName);
  const auto& Bitmap = dynamic_cast<const TBitmap&>(*Graphic);
  std::cout << "width: " << Bitmap.Width() << "\n"
            << "height: " << Bitmap.Height() << "\n"
            << "pixel-format: " << PixelFormatNames[Bitmap.PixelFormat()] << "\n"
            << "alpha-format: " << (Bitmap.AlphaFormat() == afDefined ? "defined" : "ignored") << "\n"
            << "transparent: " << (Bitmap.Transparent() ? "yes" : "no") << "\n";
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

int Convert(const std::string& Input, const std::string& Output) {
  std::string Kind = LowerCase(ExtractFileExt(Output));
  if (Kind != ".ppm" && Kind != ".pam" && Kind != ".tga") {
    std::cerr << "zuridurar: format de sortie inconnu \"" << Kind << "\" (.ppm, .pam ou .tga)\n";
    return 2;
  }
  std::unique_ptr<TGraphic> Graphic = LoadPicture(Input);
  const auto& Bitmap = dynamic_cast<const TBitmap&>(*Graphic);
  if (Kind == ".tga") {
    TTargaGraphic Targa;
    Targa.Assign(Bitmap);
    Targa.SaveToFile(Output);
  } else {
    WriteNetpbm(Bitmap, Output, Kind == ".pam");
  }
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
    if (Args.size() == 2 && Args[0] == "info") return Info(Args[1]);
    if (Args.size() == 3 && Args[0] == "convert") return Convert(Args[1], Args[2]);
    return Usage();
  } catch (const std::exception& E) {
    std::cout.flush();
    std::cerr << E.what() << "\n";
    return 1;
  }
}
