// Reader of TIFF files: the first image of the file, in strips or tiles,
// interleaved or in planes, through the decoders of GraphicCompression.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "GraphicCompression/TIFFJPEG.h"
#include "ZuridurAr/ZuridurAr.h"

class TDecoder;

// One entry of an image file directory: tag, type and count in machine
// order; the value field as the file stores it, so that values held in it
// are taken in file order whatever the byte order.
struct TIFDEntry {
  std::uint16_t Tag = 0;
  std::uint16_t DataType = 0;
  std::uint32_t DataLength = 0;  // count of values
  std::array<std::uint8_t, 4> Value{};
};

class TTIFFGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TTIFFGraphic, TZuridurArGraphic)
public:
  TTIFFGraphic();
  ~TTIFFGraphic() override;
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;

  // Binary search of the sorted directory: true with the entry's index, else
  // false with the index where Tag would go.
  bool FindTag(std::uint32_t Tag, std::size_t& Index) const;
  // One number (count 1); for other counts the value field as a number (for
  // values stored elsewhere, their offset).
  std::uint32_t GetValue(std::uint32_t Tag, std::uint32_t Default) const;
  // One number as a float, rationals included; a rational over 0 gives Default.
  float GetFloatValue(std::uint32_t Tag, float Default) const;
  // Every value of Tag (empty when absent); values stored outside the file
  // raise gesInvalidImage.
  void GetValueList(std::uint32_t Tag, TByteArray& Values) const;
  void GetValueList(std::uint32_t Tag, TCardinalArray& Values) const;
  void GetValueList(std::uint32_t Tag, TFloatArray& Values) const;

protected:
  explicit TTIFFGraphic(const char* FormatName);
  void LoadImage(TStream& Stream) override;
  void EndLoad() override;

private:
  class TChunkLayout;
  class TChunkReader;
  struct TRowBuffers;

  bool ReadDirectory(TStream& Stream, std::uint32_t Offset);
  TByteOrder Order() const;
  std::vector<double> Values(std::uint32_t Tag) const;
  void ReadProperties();
  void CheckSamples(std::uint32_t StoredSamples) const;
  void ConfigureColors(const TChunkLayout& Layout);
  std::unique_ptr<TDecoder> CreateDecoder(const TChunkLayout& Layout);
  std::int64_t FindChunks(TStream& Stream, const TChunkLayout& Layout, std::vector<std::int64_t>& Starts,
                          std::vector<std::int64_t>& Held) const;
  std::uint64_t DecodedBytes(const TChunkLayout& Layout, std::uint32_t ShownPlanes, std::uint32_t BandCount) const;
  void ShowRow(const TChunkLayout& Layout, TRowBuffers& Buffers, std::uint32_t Y, std::uint32_t X, std::uint32_t Count);

  std::vector<TIFDEntry> FDirectory;
  TFloatArray FYCbCrCoefficients;
  TTIFFJPEGFields FJPEGFields;
  std::vector<TChunkReader> FReaders;  // one a plane shown, for one load
};
