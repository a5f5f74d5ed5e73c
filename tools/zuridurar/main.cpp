// zuridurar: look at a picture the way the library reads it.
//   zuridurar info [--json] FILE   the classes chosen for FILE, the one that reads it, its properties
//   zuridurar convert IN OUT       IN written as .png, .ppm (P6), .pam (P7 RGB_ALPHA) or .tga
//   zuridurar thumbnail -s SIZE IN OUT.png   IN shrunk to fit SIZE x SIZE, for file managers
//   zuridurar batch    commands on stdin, one a line, their arguments
//                      separated by tabs; each runs as its own process would
//                      and is answered on stdout by "exit CODE OUT ERR\n"
//                      then OUT bytes of its output and ERR bytes of its
//                      errors (a test suite saves a process start per file)
// Before any but batch, --pixel-limit N lets pictures of up to N pixels load,
// and --size WxH asks pictures that can be made at several sizes (metafiles,
// Photo-CD packs) for the one that best fits W x H.
// Errors print the library's message on stderr and exit non-zero.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "PNGWriter.h"
#include "ProgressBar.h"
#include "Report.h"
#include "RowSlices.h"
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

// Larger thumbnails are pictures, not thumbnails (file managers ask for 1024 at most).
constexpr std::int64_t ThumbnailLimit = 4096;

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
  TRowSlices Slices(Bitmap, WithAlpha);
  for (int Y = 0; Y < Bitmap.Height(); ++Y)
    for (int First = 0; First < Bitmap.Width(); First += TRowSlices::SlicePixels) {
      const int Count = std::min(TRowSlices::SlicePixels, Bitmap.Width() - First);
      Out.WriteBuffer(Slices.Read(Y, First, Count), std::int64_t(Count) * Slices.Channels());
    }
}

// PNG output with the bar following its rows too.
void WritePNGFile(const TBitmap& Bitmap, const std::string& FileName, TProgressBar& Bar) {
  Bar.Stage("Écriture", std::int64_t(Bitmap.Width()) * Bitmap.Height());
  WritePNG(Bitmap, FileName, [&](int Rows) { Bar.Update(Rows * 100 / Bitmap.Height()); });
}

// Reads a whole decimal number of Text into Value.
bool ParseNumber(std::string_view Text, std::int64_t& Value) {
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Error == std::errc() && End == Text.data() + Text.size() && Value >= 0;
}

// One command line, from the options to the exit code, writing to the
// streams it is given; every option starts at its default.
class TCommand {
public:
  TCommand(std::ostream& Out, std::ostream& Err, bool Terminal) : FOut(Out), FErr(Err), FTerminal(Terminal) {}

  int Run(std::vector<std::string> Args);

private:
  int Usage();
  bool ParseOptions(std::vector<std::string>& Args);
  std::unique_ptr<TGraphic> LoadPicture(const std::string& FileName, TProgressBar* Bar = nullptr);
  void Describe(const std::string& FileName, TReport& Report);
  int Info(const std::string& FileName, bool Json);
  int Convert(const std::string& Input, const std::string& Output);
  int Thumbnail(int Size, const std::string& Input, const std::string& Output);

  std::ostream& FOut;
  std::ostream& FErr;
  const bool FTerminal;  // the error stream shows a progress bar
  TSize FPreferredSize;  // from --size
};

int TCommand::Usage() {
  FErr << "usage: zuridurar [--pixel-limit N] [--size WxH] info [--json] FILE\n"
          "       zuridurar [--pixel-limit N] [--size WxH] convert IN OUT   (OUT ending in .png, .ppm, .pam or .tga)\n"
          "       zuridurar [--pixel-limit N] [--size WxH] thumbnail -s SIZE IN OUT.png\n"
          "       zuridurar batch   (commands on stdin, one a line, arguments separated by tabs)\n";
  return 2;
}

// Takes the leading options off Args; false for a malformed one.
bool TCommand::ParseOptions(std::vector<std::string>& Args) {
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
      FPreferredSize = {static_cast<std::int32_t>(W), static_cast<std::int32_t>(H)};
    } else {
      return false;
    }
    Args.erase(Args.begin(), Args.begin() + 2);
  }
  return true;
}

std::unique_ptr<TGraphic> TCommand::LoadPicture(const std::string& FileName, TProgressBar* Bar) {
  TGraphicClass Class = ReadingClass(FileName);
  if (!Class) {
    TPicture Picture;
    Picture.LoadFromFile(FileName);  // raises the loader's own message
  }
  std::unique_ptr<TGraphic> Graphic = Class->Create();
  Graphic->SetPreferredSize(FPreferredSize);
  if (Bar) Bar->Follow(*Graphic);
  Graphic->LoadFromFile(FileName);
  return Graphic;
}

void TCommand::Describe(const std::string& FileName, TReport& Report) {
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
  FOut.flush();
  std::unique_ptr<TGraphic> Graphic = LoadPicture(FileName);
  const auto& Bitmap = dynamic_cast<const TBitmap&>(*Graphic);
  Report.Add("width", Bitmap.Width());
  Report.Add("height", Bitmap.Height());
  Report.Add("pixel-format", PixelFormatNames[Bitmap.PixelFormat()]);
  Report.Add("alpha-format", Bitmap.AlphaFormat() == afDefined ? "defined" : "ignored");
  Report.AddFlag("transparent", Bitmap.Transparent());
}

// With --json a failure still gives the object, its "error" the message.
int TCommand::Info(const std::string& FileName, bool Json) {
  TReport Report(FOut, Json);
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

int TCommand::Convert(const std::string& Input, const std::string& Output) {
  std::string Kind = LowerCase(ExtractFileExt(Output));
  if (Kind != ".png" && Kind != ".ppm" && Kind != ".pam" && Kind != ".tga") {
    FErr << "zuridurar: format de sortie inconnu \"" << Kind << "\" (.png, .ppm, .pam ou .tga)\n";
    return 2;
  }
  TProgressBar Bar(FErr, FTerminal);
  std::unique_ptr<TGraphic> Graphic = LoadPicture(Input, &Bar);
  auto& Bitmap = dynamic_cast<TBitmap&>(*Graphic);
  if (Kind == ".png") {
    WritePNGFile(Bitmap, Output, Bar);
  } else if (Kind == ".tga") {
    TTargaGraphic Targa;
    Targa.TakeImage(Bitmap);  // not a copy of a picture of up to 716 MB
    Targa.SaveToFile(Output);
  } else {
    WriteNetpbm(Bitmap, Output, Kind == ".pam");
  }
  return 0;
}

// Pictures made at several sizes are asked for the one that fits the
// thumbnail, unless --size chose.
int TCommand::Thumbnail(int Size, const std::string& Input, const std::string& Output) {
  if (LowerCase(ExtractFileExt(Output)) != ".png") return Usage();
  if (FPreferredSize == TSize{}) FPreferredSize = {Size, Size};
  TProgressBar Bar(FErr, FTerminal);
  std::unique_ptr<TGraphic> Graphic = LoadPicture(Input, &Bar);
  TBitmap Small;
  MakeThumbnail(dynamic_cast<const TBitmap&>(*Graphic), Size, Small);
  WritePNGFile(Small, Output, Bar);
  return 0;
}

int TCommand::Run(std::vector<std::string> Args) {
  TBitmap::SetPixelLimit(TBitmap::DefaultPixelLimit);  // a batch's earlier command may have moved it
  if (!ParseOptions(Args)) return Usage();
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
    FOut.flush();
    FErr << E.what() << "\n";
    return 1;
  }
}

// The arguments of one batch line: tab-separated, none for an empty line.
std::vector<std::string> BatchArguments(std::string_view Line) {
  std::vector<std::string> Args;
  if (Line.empty()) return Args;
  for (std::size_t Start = 0;;) {
    const std::size_t Tab = Line.find('\t', Start);
    Args.emplace_back(Line.substr(Start, Tab - Start));
    if (Tab == std::string_view::npos) return Args;
    Start = Tab + 1;
  }
}

// Each line of stdin run as a command of its own, its output and errors
// kept apart and sent framed by their lengths; never a terminal, so no bar.
int Batch() {
  std::string Line;
  while (std::getline(std::cin, Line)) {
    std::ostringstream Out, Err;
    const int Code = TCommand(Out, Err, false).Run(BatchArguments(Line));
    const std::string Output = Out.str(), Errors = Err.str();
    std::cout << "exit " << Code << ' ' << Output.size() << ' ' << Errors.size() << '\n'
              << Output << Errors << std::flush;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  TZuridurArLibrary Library;
  if (Args.size() == 1 && Args[0] == "batch") return Batch();
  return TCommand(std::cout, std::cerr, isatty(STDERR_FILENO) == 1).Run(std::move(Args));
}
