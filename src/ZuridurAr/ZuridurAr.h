// The base class of the library's readers, the record of image properties a
// reader takes from a header, and the error helpers the readers share.
//
// The reader contract is LoadFromStream, written once here: it releases the
// previous image, reads the header through ReadImageProperties (the
// reader's format name in gesInvalidImage when that gives false), rewinds,
// and hands over to the reader's LoadImage inside a load scope that ends the
// open progress stage and releases the load's state on every path, also
// when an exception passes. A reader's
// LoadImage reads its header again, configures FColorEngine from
// FImageInfo, and sizes its bitmap only through SetImageSize, which refuses
// a picture that the file's data cannot fill:
//
//   void TFooGraphic::LoadImage(TStream& Stream) {
//     StartStage(gesPreparing);
//     ... read the header, configure FColorEngine, SetPixelFormat, palette ...
//     SetImageSize(Width, Height, {StoredBytes, Stream.Remaining(), RunCoding(128, 2)});
//     StartStage(gesTransfering);
//     for (std::uint32_t Y = 0; Y < Height; ++Y) {
//       ... decode a row, FColorEngine.ConvertRow({Row.data()}, ScanLine(Y), Width);
//       RowDone(Y);
//     }
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GraphicColor/GraphicColor.h"
#include "ZuridurAr/ReaderSupport.h"
#include "platform/DataBound.h"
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

// What a file must be able to give for its picture: StoredBytes of decoded
// data (rows as stored, planes, filter bytes: what the decoder must
// produce) out of DataBytes bytes of file data coded with Coding.
struct TDataBound {
  std::uint64_t StoredBytes = 0;
  std::int64_t DataBytes = 0;
  TExpansion Coding = StoredCoding;
};

// Who fills a picture's rows: the bitmap cleared first (readers that may
// leave pixels unwritten), or the reader itself, writing every row in
// order from the top or from the bottom and reporting each with RowDone.
// The rows such a load does not reach (data ending early, a failure) are
// filled through FillRowsNotReached when it ends.
enum class TRowFill { Cleared, TopDown, BottomUp };

class TZuridurArGraphic : public TBitmap {
  DECLARE_ZURIDURAR_CLASS(TZuridurArGraphic, TBitmap)
public:
  // FormatName is the reader's own name for its format in messages ("PNG",
  // "PCX or SCR").
  explicit TZuridurArGraphic(const char* FormatName);
  ~TZuridurArGraphic() override;

  // The reader contract (see above); readers supply LoadImage.
  void LoadFromStream(TStream& Stream) final;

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

  // The reader's part of a load: called with the stream back at
  // FStartPosition and FImageInfo filled from the header.
  virtual void LoadImage(TStream& Stream) = 0;
  // Releases what a load kept in the reader (decoders, buffers); called when
  // every load ends, whether it succeeded or failed.
  virtual void EndLoad() {}

  // The only way a reader sizes its picture: refuses with
  // gesImageDataTooShort, before anything is allocated, a picture whose
  // stored bytes the data cannot decode to, then sets the size (which
  // refuses sizes beyond the pixel limit). Gives whether the picture has
  // pixels: one without may still claim billions of rows, none to walk.
  bool SetImageSize(std::uint32_t Width, std::uint32_t Height, const TDataBound& Bound,
                    TRowFill Fill = TRowFill::Cleared);
  // Fills rows First .. Last - 1, which a reader that writes every row did
  // not reach; zeros unless the format has a background of its own.
  virtual void FillRowsNotReached(std::uint32_t First, std::uint32_t Last);
  // The product of Factors for sizes and offsets taken from a file; one that
  // does not fit std::size_t is refused with gesInvalidImage.
  std::size_t CheckedSize(std::initializer_list<std::uint64_t> Factors) const {
    return ::CheckedSize(Factors, FFormatName);
  }

  // Progress notifications: a stage starts with its message (gesPreparing,
  // gesLoadingData, gesUpsampling, gesTransfering), ending the stage before
  // it, and ends with EndStage or with the load; RowDone reports Row (from
  // 0) of ImageHeight rows and moves FProgressArea down one row.
  void StartStage(const std::string& Message);
  void EndStage();
  void RowDone(std::uint32_t Row);

  // Reads the stored rows, RowBytes each in file order (from the top, or
  // from the bottom for BottomUp), straight into the bitmap's rows in blocks
  // of a few hundred KB: Read(First, Stride, Count) puts Count rows at First
  // + I x Stride and gives the whole rows it read (a stream's ReadRows).
  // Convert, when given, then works on each row of the block in place while
  // the block is in cache. Every whole row is reported with RowDone; false
  // when the data end before the last row.
  using TRowsSource = std::function<std::int64_t(std::uint8_t* First, std::ptrdiff_t Stride, std::int64_t Count)>;
  using TRowInPlace = std::function<void(std::uint8_t* Row)>;
  bool ReadRowsInPlace(std::size_t RowBytes, bool BottomUp, const TRowsSource& Read, const TRowInPlace& Convert = {});

  TColorManager FColorEngine;
  TImageProperties FImageInfo;
  std::int64_t FStartPosition = 0;
  TStream* FSourceStream = nullptr;  // not owned
  TRect FProgressArea;

private:
  class TLoadScope;

  const char* FFormatName;
  bool FStageOpen = false;
  bool FSizeChecked = false;  // SetImageSize was called in this load
  TRowFill FRowFill = TRowFill::Cleared;
  std::uint32_t FRowsReached = 0;  // rows reported by RowDone in this load
};

using TZuridurArGraphicClass = TGraphicClass;

// Raise EInvalidGraphic with Message, or with Message filled from Args.
[[noreturn]] void RaiseImageError(const std::string& Message);
[[noreturn]] void RaiseImageErrorFmt(const std::string& Message, std::initializer_list<TFormatArg> Args);

// A reader whose own code has not landed yet: it refuses every load with
// gesUnsupportedImage for its format and its probe answers false.
#define DEFINE_PENDING_READER(Class, FormatName)                                    \
  DEFINE_GRAPHIC_CLASS(Class)                                                       \
  Class::Class() : inherited(FormatName) {}                                         \
  bool Class::CanLoad(TStream&) { return false; }                                   \
  bool Class::ReadImageProperties(TStream&, std::uint32_t) {                        \
    RaiseImageErrorFmt(gesUnsupportedImage, {FormatName});                          \
  }                                                                                 \
  void Class::LoadImage(TStream&) {}

// Inside the body of a pending reader; a pending reader may be the parent of
// another.
#define DECLARE_PENDING_READER(Class, ParentClass)                                  \
  DECLARE_ZURIDURAR_CLASS(Class, ParentClass)                                       \
  Class();                                                                          \
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;    \
                                                                                    \
protected:                                                                          \
  explicit Class(const char* FormatName) : inherited(FormatName) {}                 \
  void LoadImage(TStream& Stream) override;
