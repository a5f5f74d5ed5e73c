// Windows icon files: a directory of images, each a device-independent
// bitmap (any variant DIB.cpp reads) whose header counts the colour rows and
// the rows of the 1-bit AND mask after them, or a whole PNG file. Supported:
//   - the largest image, then the deepest, is shown (the first in the
//     directory when several tie);
//   - the AND mask becomes alpha (pf32bit, afDefined); 32-bit images keep
//     their own alpha and need no mask;
//   - PNG images are read by the class the picture loader has for "png";
//     one it cannot read is passed over for the next bitmap image.
#include "platform/Icon.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "GraphicStrings.h"
#include "platform/ByteOrder.h"
#include "platform/DIB.h"
#include "platform/LoadGuard.h"
#include "platform/Picture.h"

DEFINE_GRAPHIC_CLASS(TIcon)

namespace {

constexpr const char* FormatName = "ICO";
constexpr std::uint8_t PNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct TIconEntry {
  std::int64_t Area = 0;
  int Depth = 0;
  std::uint32_t Size = 0;
  std::int64_t Offset = 0;  // in the stream
};

int DepthOf(std::uint16_t BitCount, std::uint8_t ColorCount) {
  if (BitCount) return BitCount;
  int Bits = 0;
  while (Bits < 8 && (1 << Bits) < ColorCount) ++Bits;
  return ColorCount ? Bits : 8;
}

// The directory's entries, the one to show first.
std::vector<TIconEntry> ReadDirectory(TStream& Stream) {
  std::int64_t Start = Stream.Position();
  std::uint8_t Head[6];
  Stream.ReadBuffer(Head, sizeof Head);
  std::uint16_t Count = GetUInt16LE(Head + 4);
  if (GetUInt16LE(Head) != 0 || GetUInt16LE(Head + 2) != 1 || Count == 0)
    throw EInvalidGraphic(Format(gesInvalidImage, {FormatName}));
  std::vector<std::uint8_t> Raw(std::size_t(16) * Count);
  Stream.ReadBuffer(Raw.data(), static_cast<std::int64_t>(Raw.size()));
  std::vector<TIconEntry> Entries(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    const std::uint8_t* E = Raw.data() + 16 * i;
    int Width = E[0] ? E[0] : 256, Height = E[1] ? E[1] : 256;  // 0 stands for 256
    Entries[i] = {std::int64_t(Width) * Height, DepthOf(GetUInt16LE(E + 6), E[2]), GetUInt32LE(E + 8), Start + GetUInt32LE(E + 12)};
  }
  std::stable_sort(Entries.begin(), Entries.end(), [](const TIconEntry& A, const TIconEntry& B) {
    return A.Area != B.Area ? A.Area > B.Area : A.Depth > B.Depth;
  });
  return Entries;
}

bool IsPNG(TStream& Stream, const TIconEntry& Entry) {
  std::uint8_t Signature[sizeof PNGSignature] = {};
  Stream.SetPosition(Entry.Offset);
  bool Result = Stream.Read(Signature, sizeof Signature) == sizeof Signature &&
                std::memcmp(Signature, PNGSignature, sizeof Signature) == 0;
  Stream.SetPosition(Entry.Offset);
  return Result;
}

void LoadPNGEntry(TStream& Stream, const TIconEntry& Entry, TBitmap& Target) {
  TGraphicClass Class = TPicture::FindExtension("png");
  if (!Class) throw EInvalidGraphic(Format(gesUnsupportedImage, {"PNG"}));
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(std::min<std::int64_t>(Entry.Size, Stream.Remaining())));
  Stream.ReadBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
  TMemoryStream Memory(std::move(Data));
  std::unique_ptr<TGraphic> Graphic = Class->Create();
  Graphic->LoadFromStream(Memory);
  Target.Assign(*Graphic);
}

// The colour rows, then the AND mask as alpha unless they carry their own.
void LoadBitmapEntry(TStream& Stream, TBitmap& Target) {
  TDIBHeader Header = ReadDIBHeader(Stream, FormatName);
  Header.Height /= 2;
  if (Header.Height == 0) throw EInvalidGraphic(Format(gesInvalidImage, {FormatName}));
  HPALETTE Palette = ReadDIBColorTable(Stream, Header, Header.UsableColors());
  Stream.Seek((Header.StoredColors() - Header.UsableColors()) * Header.ColorEntryBytes, soCurrent);
  if (Header.BitCount == 32 && (Header.Compression == BI_RGB || Header.Masks[3])) {
    ReadDIBPixels(Stream, Header, Palette, Target, FormatName);
    Target.SetAlphaFormat(afDefined);
    return;
  }
  TBitmap Colors, Mask;
  ReadDIBPixels(Stream, Header, Palette, Colors, FormatName);
  TDIBHeader MaskHeader = Header;
  MaskHeader.BitCount = 1;
  MaskHeader.Compression = BI_RGB;
  ReadDIBPixels(Stream, MaskHeader, nullptr, Mask, FormatName);

  Target.ReleaseImage();
  Target.SetPixelFormat(pf32bit);
  Target.SetSize(Colors.Width(), Colors.Height());
  Target.SetAlphaFormat(afDefined);
  std::vector<std::uint8_t> RGBA(std::size_t(4) * Colors.Width());
  for (int Y = 0; Y < Colors.Height(); ++Y) {
    Colors.ReadRGBA(Y, RGBA.data());
    const std::uint8_t* Bits = Mask.ScanLine(Y);
    std::uint8_t* Row = Target.ScanLine(Y);
    for (int X = 0; X < Colors.Width(); ++X, Row += 4) {
      const std::uint8_t* Pixel = RGBA.data() + 4 * X;
      bool Hidden = (Bits[X / 8] >> (7 - X % 8)) & 1;
      Row[0] = Pixel[2];
      Row[1] = Pixel[1];
      Row[2] = Pixel[0];
      Row[3] = Hidden ? 0 : 255;
    }
  }
}

}  // namespace

void TIcon::LoadFromStream(TStream& Stream) {
  LoadGuarded(*this, FormatName, [&] {
    std::string FirstFailure;
    bool PNGFailed = false;  // the others would fail alike
    for (const TIconEntry& Entry : ReadDirectory(Stream)) {
      if (!IsPNG(Stream, Entry)) {
        LoadBitmapEntry(Stream, *this);
        return;
      }
      if (PNGFailed) continue;
      try {
        LoadPNGEntry(Stream, Entry, *this);
        return;
      } catch (const Exception& E) {
        FirstFailure = E.Message();
        PNGFailed = true;
      }
    }
    throw EInvalidGraphic(FirstFailure);
  });
}

void TIcon::SaveToStream(TStream&) { throw EInvalidGraphic(Format(gesUnsupportedImage, {FormatName})); }
