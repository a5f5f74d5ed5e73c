// Reader of Portable Network Graphics files:
//   grey (1, 2, 4, 8, 16 bits), RGB (8, 16), indexed (1, 2, 4, 8), grey with
//     alpha (8, 16; shown without its alpha) and RGB with alpha (8, 16; a
//     32-bit bitmap whose fourth byte is the alpha);
//   the five row filters and Adam7 interlacing; image data spread over any
//     number of IDAT chunks, empty ones included;
//   gAMA (applied for a display gamma of 2.2), bKGD (the colour of pixels no
//     row reached), tRNS of grey and RGB images (pixels whose stored samples
//     equal it, at the file's depth, before reduction and gamma, get alpha 0
//     in a 32-bit bitmap); tRNS of indexed images is read and not applied;
//   16-bit samples become 8 bits as value x 255 div 65535.
// Every chunk read is CRC-checked; other ancillary chunks are skipped
// unchecked, other critical chunks refused. Chunk types are compared without
// regard to letter case. Only the first image of a file is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "GraphicCompression/LZ77.h"
#include "ZuridurAr/ZuridurAr.h"

using TChunkType = std::array<std::uint8_t, 4>;

// The first two fields of a chunk, the length in machine order.
struct TPNGChunkHeader {
  std::uint32_t Length = 0;
  TChunkType ChunkType{};
};

// The image header chunk, field by field.
struct TIHDRChunk {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint8_t BitDepth = 0;
  std::uint8_t ColorType = 0;
  std::uint8_t Compression = 0;
  std::uint8_t Filter = 0;
  std::uint8_t Interlace = 0;
};

// The tRNS colour of a grey (one level) or RGB picture, as stored.
using TPNGKey = std::array<std::uint16_t, 3>;

// Writes the rows of a grey or RGB picture that has a tRNS colour into a
// 32-bit bitmap with alpha: the colours as the colour manager shows them,
// alpha 0 where the stored samples equal the key. The writer for the depth
// is chosen once per picture.
class TPNGColorKey {
public:
  // Colors is configured for the picture, its target 8-bit grey levels
  // (grey) or blue, green, red (RGB).
  TPNGColorKey(const TPNGKey& Key, std::uint8_t ColorType, std::uint8_t BitDepth, const TColorManager& Colors);
  // Count pixels of one row or Adam7 pass: Raw as stored (filters undone),
  // Shown as the colour manager converted it. Pixel K goes to column
  // First + K x Step of Target.
  void WriteRow(const std::uint8_t* Raw, const std::uint8_t* Shown, std::uint8_t* Target, std::uint32_t First,
                std::uint32_t Step, std::uint32_t Count) const {
    (this->*FWrite)(Raw, Shown, Target, First, Step, Count);
  }

private:
  template <int Bits, bool Grey>
  bool IsKey(const std::uint8_t* Raw, std::uint32_t K) const;
  template <int Bits, bool Grey>
  void Write(const std::uint8_t* Raw, const std::uint8_t* Shown, std::uint8_t* Target, std::uint32_t First,
             std::uint32_t Step, std::uint32_t Count) const;

  using TWriter = void (TPNGColorKey::*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::uint32_t,
                                         std::uint32_t, std::uint32_t) const;
  TWriter FWrite;
  std::array<std::uint8_t, 6> FStored{};  // the key as stored (a packed level: in the first byte)
  std::array<std::uint8_t, 256> FGrey{};  // grey level -> level shown
};

class TPNGGraphic : public TZuridurArGraphic {
  DECLARE_ZURIDURAR_CLASS(TPNGGraphic, TZuridurArGraphic)
public:
  TPNGGraphic();
  // Signature, IHDR and the first gAMA chunk (StoredGamma), which the scan
  // looks for up to IEND. False when the signature or the IHDR chunk is
  // missing, or the width or height is 0.
  bool ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) override;

  // Undoes one row's filter (0 none, 1 sub, 2 up, 3 average, 4 Paeth; other
  // types leave the bytes as stored) over RowBytes bytes; Previous is the
  // row above after its own filter was undone (all zero above the first
  // row). Source and Target may be the same row.
  static void ApplyFilter(std::uint8_t Filter, const std::uint8_t* Source, const std::uint8_t* Previous,
                          std::uint8_t* Target, std::size_t PixelBytes, std::size_t RowBytes);

protected:
  void LoadImage(TStream& Stream) override;
  void EndLoad() override;
  // The background colour (bKGD, white without one).
  void FillRowsNotReached(std::uint32_t First, std::uint32_t Last) override;
  // Whether the current chunk has Type, letter case ignored.
  bool IsChunk(const char (&Type)[5]) const;
  // Reads the next chunk header into FChunk and gives the CRC of its type.
  std::uint32_t LoadAndSwapHeader();
  // Reads the current chunk's data into FChunkData and checks its CRC.
  void ReadDataAndCheckCRC();
  // Configures the colour manager, the pixel format and the grey palette
  // for a colour type and bit depth; gives the bytes of one pixel.
  std::uint32_t SetupColorDepth(std::uint8_t ColorType, std::uint8_t BitDepth);
  // Sizes the bitmap and decodes every row; returns with FChunk holding the
  // first chunk after the image data, its data unread.
  void LoadIDAT(const TIHDRChunk& Header);
  // Inflates Bytes bytes of image data (filter byte included) into Row.
  void ReadRow(std::uint8_t* Row, std::size_t Bytes);
  void LoadBackgroundColor(const TIHDRChunk& Header);
  void LoadTransparency(const TIHDRChunk& Header);

private:
  void ReadChunks();
  void SkipChunk();
  // Bytes of image data in the IDAT chunk whose header was just read and
  // the IDAT chunks right behind it, as far as the stream holds them; the
  // position is put back.
  std::uint64_t ImageDataBytes() const;
  void LoadPalette(const TIHDRChunk& Header);
  TPNGColorKey SetupColorKey(const TIHDRChunk& Header);
  void LoadGamma();

  std::unique_ptr<TLZ77Decoder> FInflater;
  TPNGChunkHeader FChunk;
  std::vector<std::uint8_t> FChunkData;  // one buffer for every chunk of a load
  std::uint32_t FChunkCRC = 0;           // of the current chunk's type, then of its type and data
  const std::uint8_t* FDataCursor = nullptr;  // next byte of the IDAT data being inflated
  std::size_t FDataSize = 0;
  std::uint32_t FPixelBytes = 1;  // the filter distance
  HPALETTE FPaletteHandle;
  std::vector<TColor> FPaletteColors;  // the PLTE entries as stored, for bKGD
  std::optional<TPNGKey> FKey;  // tRNS of a grey or RGB picture
  TColor FFillColor = clWhite;
};
