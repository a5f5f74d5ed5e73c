// The base class of the library's readers, the record of image properties a
// reader takes from a header, and the error helpers the readers share.
//
// Every reader's LoadFromStream follows the same steps:
//
//   void TFooGraphic::LoadFromStream(TStream& Stream) {
//     BeginLoad(Stream, "FOO");              // release, ReadImageProperties, rewind
//     StartStage(gesPreparing);
//     ... read the header again, configure FColorEngine from FImageInfo,
//     SetPixelFormat(FColorEngine.GetPixelFormat(1)), palette, SetSize ...
//     EndStage();
//     StartStage(gesTransfering);
//     for (std::uint32_t Y = 0; Y < Height; ++Y) {
//       ... decode a row, FColorEngine.ConvertRow({Row.data()}, ScanLine(Y), Width);
//       RowDone(Y);
//     }
//     EndStage();
//   }
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GraphicColor/GraphicColor.h"
#include "ZuridurAr/ReaderSupport.h"
#include "platform/Graphics.h"
#include "platform/Sets.h"

enum TCompressionType {
  ctUnknown,
  ctNone,
  ctRLE,
  ctPackedBits,
  ctLZW,
  ctFax3,
  ctFaxRLE,
  ctFax4,
  ctFaxRLEW,
  ctLZ77,
  ctJPEG,
  ctOJPEG,
  ctThunderscan,
  ctNext,
  ctIT8CTPAD,
  ctIT8LW,
  ctIT8MP,
  ctIT8BL,
  ctPixarFilm,
  ctPixarLog,
  ctDCS,
  ctJBIG,
  ctPCDHuffmann
};

enum TImageOption {
  ioTiled,       // pixel data stored in tiles
  ioBigEndian,   // multi-byte values of the file are big-endian
  ioMinIsWhite,  // grey value 0 is white
  ioReversed,    // bits within a byte are stored least significant first
  ioUseGamma     // the file's gamma is to be applied
};
using TImageOptions = TSet<TImageOption>;

using TByteArray = std::vector<std::uint8_t>;
using TCardinalArray = std::vector<std::uint32_t>;
using TFloatArray = std::vector<float>;

// What a reader learnt from a header. Fields a reader does not fill keep
// their reset values: zero, empty, StoredGamma 1.0.
struct TImageProperties {
  std::uint32_t FormatVersion = 0;
  TImageOptions ImageOptions;
  std::uint32_t ImageWidth = 0;
  std::uint32_t ImageHeight = 0;
  TColorScheme ColorModel = csUnknown;
  std::uint8_t SampleBits = 0;
  std::uint8_t SampleCount = 0;
  std::uint8_t PixelBits = 0;
  TCompressionType CompressionKind = ctUnknown;
  float StoredGamma = 1.0f;
  float ResolutionX = 0;
  float ResolutionY = 0;
  bool IsInterlaced = false;
  bool AlphaPresent = false;
  std::uint32_t FirstDirectory = 0;  // TIFF from here on
  std::uint32_t PlanarLayout = 0;
  std::uint32_t RowCursor = 0;
  std::uint32_t TileSizeX = 0;
  std::uint32_t TileSizeY = 0;
  std::uint32_t LineBytes = 0;
  TCardinalArray StripRowCounts;
  TByteArray SubSamplingFactors;
  TByteArray JPEGTableData;
  std::uint32_t JPEGConvertMode = 0;
  std::uint32_t JPEGTablesKind = 0;
  std::uint32_t StripIndex = 0;
  std::uint32_t StripTotal = 0;
  std::uint32_t PredictorKind = 0;
  bool HasOverview = false;  // Photo-CD
  bool Rotated = false;
  std::uint16_t ImageTotal = 0;
  bool HasLocalColorTable = false;
  bool IsBottomUp = false;        // RLA
  std::uint8_t ChannelCount = 0;  // Photoshop
  std::uint8_t FilterMethod = 0;  // PNG
};
using PImageProperties = TImageProperties*;

// Inside the body of TZuridurArGraphic and every reader: the class reference
// and both probes (the stream probe is the reader's own; the file probe opens
// the file and calls it).
#define DECLARE_ZURIDURAR_CLASS(Class, ParentClass)                                                  \
  DECLARE_GRAPHIC_CLASS(Class, ParentClass)                                                          \
  static bool CanLoad(TStream& Stream);                                                              \
  static bool CanLoad(const std::string& FileName) { return CanLoadFile(FileName, StaticClass()); }

class TZuridurArGraphic : public TBitmap {
  DECLARE_ZURIDURAR_CLASS(TZuridurArGraphic, TBitmap)
public:
  TZuridurArGraphic();
  ~TZuridurArGraphic() override;

  // Resets the properties and gives false; readers call it first, then read
  // their header from the stream's position.
  virtual bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber);
  const TImageProperties& ImageProperties() const { return FImageInfo; }

  // Copies the properties of another reader, then the bitmap.
  void Assign(const TGraphic& Source) override;

  // Loads from a raw-data resource registered with RegisterResource; a
  // missing resource raises EResNotFound.
  void LoadFromResourceID(int ResourceID);
  void LoadFromResourceName(const std::string& ResourceName);

protected:
  // Opens FileName read-only and asks Class whether it can load it.
  static bool CanLoadFile(const std::string& FileName, TGraphicClass Class);

  // The first steps of every load: release the previous image, remember
  // where the load starts (FStartPosition, FSourceStream), read the header
  // (gesInvalidImage with FormatName when ReadImageProperties gives false),
  // go back to the start and aim FProgressArea at the first row.
  void BeginLoad(TStream& Stream, const std::string& FormatName);
  // Progress notifications: a stage starts with its message (gesPreparing,
  // gesLoadingData, gesUpsampling, gesTransfering) and ends; RowDone reports
  // Row (from 0) of ImageHeight rows and moves FProgressArea down one row.
  void StartStage(const std::string& Message);
  void EndStage();
  void RowDone(std::uint32_t Row);

  TColorManager FColorEngine;
  TImageProperties FImageInfo;
  std::int64_t FStartPosition = 0;
  TStream* FSourceStream = nullptr;  // not owned
  TRect FProgressArea;
};

using TZuridurArGraphicClass = TGraphicClass;

// Raise EInvalidGraphic with Message, or with Message filled from Args.
[[noreturn]] void RaiseImageError(const std::string& Message);
[[noreturn]] void RaiseImageErrorFmt(const std::string& Message, std::initializer_list<TFormatArg> Args);

// A reader whose own code has not landed yet: it refuses every load with
// gesUnsupportedImage for its format and its probe answers false.
#define DEFINE_PENDING_READER(Class, FormatName)                                       \
  DEFINE_GRAPHIC_CLASS(Class)                                                          \
  bool Class::CanLoad(TStream&) { return false; }                                      \
  void Class::LoadFromStream(TStream&) { RaiseImageErrorFmt(gesUnsupportedImage, {FormatName}); }
