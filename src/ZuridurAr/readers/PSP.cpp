#include "ZuridurAr/readers/PSP.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "GraphicStrings.h"
#include "ZuridurAr/PackedStretch.h"
#include "platform/JPEGImage.h"

DEFINE_GRAPHIC_CLASS(TPSPGraphic)

namespace {

constexpr const char* FormatName = "PSP";
constexpr std::size_t HeaderSize = 36;
constexpr char Signature[] = "Paint Shop Pro Image File";
constexpr std::size_t SignatureLength = sizeof Signature - 1;
constexpr std::size_t AttributesSize = 42;
constexpr std::size_t LayerInfoSize = 115;
constexpr std::size_t LayerNameSize = 256;  // version 3
constexpr std::size_t ChannelInfoSize = 12;
constexpr std::size_t CompositeAttributesSize = 20;

// Block identifiers.
constexpr std::uint16_t PaletteBlock = 2, LayerStartBlock = 3, LayerBlock = 4, CompositeImageBlock = 9,
                        CompositeBankBlock = 16, CompositeAttributesBlock = 17, JPEGBlock = 18;
// Bitmap types of a channel: the pixels and the transparency of a layer, and
// of the full composite.
constexpr std::uint16_t LayerImage = 0, LayerTransparency = 1, CompositeImage = 8, CompositeTransparency = 9;
constexpr std::uint16_t FullComposite = 0;  // composite type; 1 is a thumbnail
constexpr std::uint8_t VisibleFlag = 1;
// The longest run of the run-length code: 127 bytes from a count and a value.
constexpr TExpansion PSPRunCoding = RunCoding(127, 2);

// Reads Count bytes, fewer where End comes first, and gives them zero-padded
// to Count: fields of a block never reach beyond it.
std::vector<std::uint8_t> ReadField(TStream& Stream, std::int64_t End, std::size_t Count) {
  std::vector<std::uint8_t> Field(Count);
  const std::int64_t Held = std::clamp<std::int64_t>(End - Stream.Position(), 0, static_cast<std::int64_t>(Count));
  Stream.ReadBuffer(Field.data(), Held);
  return Field;
}

// The stream's position moved to At, kept inside [Position, End]: offsets
// taken from a file never lead outside the block that holds them, nor back.
void MoveTo(TStream& Stream, std::int64_t At, std::int64_t End) {
  Stream.SetPosition(std::clamp(At, Stream.Position(), End));
}

struct THeader {
  bool Valid = false;
  std::uint16_t Version = 0;
};

THeader DecodeHeader(const std::uint8_t* B) {
  for (std::size_t I = 0; I < SignatureLength; ++I)
    if (std::tolower(B[I]) != std::tolower(static_cast<unsigned char>(Signature[I]))) return {};
  const std::uint16_t Major = GetUInt16LE(B + 32);
  return {Major >= 3, Major};
}

struct TBlock {
  std::uint16_t ID = 0;
  std::int64_t End = 0;  // where the next block starts, inside the enclosing one
};

// Reads a block header that starts before Limit; none at the end of the data
// or without the "~" of a block. A block claiming more than its container
// holds ends with it.
std::optional<TBlock> ReadBlock(TStream& Stream, std::uint16_t Version, std::int64_t Limit) {
  const std::size_t Size = Version == 3 ? 14 : 10;
  if (Limit - Stream.Position() < static_cast<std::int64_t>(Size)) return std::nullopt;
  std::uint8_t B[14];
  Stream.ReadBuffer(B, static_cast<std::int64_t>(Size));
  if (B[0] != '~') return std::nullopt;
  const std::uint32_t Length = GetUInt32LE(B + Size - 4);  // version 3 has an initial length before it
  return TBlock{GetUInt16LE(B + 4), Stream.Position() + std::min<std::int64_t>(Length, Limit - Stream.Position())};
}

// Later versions open most structures with the length of their chunk.
std::int64_t ChunkEnd(TStream& Stream, std::uint16_t Version, std::int64_t End) {
  const std::int64_t Start = Stream.Position();
  if (Version == 3) return Start;
  return Start + GetUInt32LE(ReadField(Stream, End, 4).data());
}

struct TAttributes {
  std::uint32_t Width = 0, Height = 0;
  double Resolution = 0;
  std::uint8_t ResolutionUnit = 0;
  std::uint16_t Compression = 0, BitDepth = 0;
  bool Grey = false;
};

// The header and the general image attributes; the stream ends after their
// block. Nothing when the header is not a Paint Shop Pro one.
std::optional<TAttributes> ReadAttributes(TStream& Stream, std::uint16_t& Version) {
  std::uint8_t H[HeaderSize];
  if (Stream.Read(H, HeaderSize) != static_cast<std::int64_t>(HeaderSize)) return std::nullopt;
  const THeader Header = DecodeHeader(H);
  if (!Header.Valid) return std::nullopt;
  Version = Header.Version;
  const std::optional<TBlock> Block = ReadBlock(Stream, Version, Stream.Size());
  if (!Block) return std::nullopt;
  ChunkEnd(Stream, Version, Block->End);
  const std::vector<std::uint8_t> A = ReadField(Stream, Block->End, AttributesSize);
  Stream.SetPosition(Block->End);
  double Resolution;
  std::uint64_t Bits = GetUInt32LE(&A[8]) | std::uint64_t(GetUInt32LE(&A[12])) << 32;
  std::memcpy(&Resolution, &Bits, sizeof Resolution);
  return TAttributes{GetUInt32LE(&A[0]), GetUInt32LE(&A[4]), Resolution, A[16],
                     GetUInt16LE(&A[17]), GetUInt16LE(&A[19]), A[27] != 0};
}

TCompressionType CompressionKind(std::uint16_t Compression) {
  switch (Compression) {
    case 0: return ctNone;
    case 1: return ctRLE;
    case 2: return ctLZ77;
    case 3: return ctJPEG;
    default: return ctUnknown;
  }
}

TExpansion CodingOf(std::uint16_t Compression) {
  return Compression == 1 ? PSPRunCoding : Compression == 2 ? DeflateCoding : StoredCoding;
}

// Bytes of a stored row. Rows of 1- and 4-bit channels are padded to a
// whole number of 32-bit words, as the program writes them; 8-bit rows are
// not padded.
std::size_t StoredRowBytes(std::uint64_t Width, std::uint16_t BitDepth) {
  if (BitDepth >= 8) return static_cast<std::size_t>(Width);
  return static_cast<std::size_t>((Width * BitDepth + 31) / 32 * 4);
}

struct TChannel {
  std::int64_t Start = 0;  // of its data in the stream
  std::uint32_t Length = 0;  // bytes the stream holds of them
  std::uint16_t BitmapType = 0, ChannelType = 0;
};

// A layer, or the composite image: pixels of Width x Height placed at Left,
// Top of the picture.
struct TPart {
  std::int64_t Left = 0, Top = 0;
  std::uint32_t Width = 0, Height = 0;
  std::uint8_t Opacity = 255;
  bool Visible = true;
  std::uint16_t Compression = 0;
  std::vector<TChannel> Channels;
};

// What the blocks of a file hold, found in one walk over them.
struct TContents {
  std::vector<std::uint8_t> Palette;  // blue, green, red, unused per entry
  std::uint32_t PaletteCount = 0;
  std::vector<TPart> Layers;        // loadable raster layers, bottom first
  std::optional<TPart> Composite;   // the full composite, when usable
  std::optional<TChannel> JPEGComposite;  // where the data of a full JPEG composite lie
};

class TBlockWalker {
public:
  TBlockWalker(TStream& Stream, std::uint16_t Version, const TAttributes& Attributes)
      : FStream(Stream), FVersion(Version), FAttributes(Attributes) {}

  TContents Walk() {
    TContents Contents;
    while (std::optional<TBlock> Block = ReadBlock(FStream, FVersion, FStream.Size())) {
      switch (Block->ID) {
        case PaletteBlock: ReadPalette(*Block, Contents); break;
        case LayerStartBlock: ReadLayers(*Block, Contents); break;
        case CompositeBankBlock:
          if (FVersion > 3) ReadCompositeBank(*Block, Contents);
          break;
        default: break;
      }
      FStream.SetPosition(Block->End);
    }
    return Contents;
  }

private:
  void ReadPalette(const TBlock& Block, TContents& Contents) {
    ChunkEnd(FStream, FVersion, Block.End);
    const std::uint32_t Count = GetUInt32LE(ReadField(FStream, Block.End, 4).data());
    // Entries beyond 256 cannot be indexed by the pixels: they are not read.
    Contents.PaletteCount = std::min<std::uint32_t>(Count, MaxPaletteEntries);
    Contents.Palette = ReadField(FStream, Block.End, 4 * std::size_t(Contents.PaletteCount));
  }

  // The layer blocks among the sub-blocks of a layer start block; the walk
  // stops at the first sub-block that is not a layer.
  void ReadLayers(const TBlock& Start, TContents& Contents) {
    while (std::optional<TBlock> Block = ReadBlock(FStream, FVersion, Start.End)) {
      if (Block->ID != LayerBlock) return;
      ReadLayer(*Block, Contents);
      FStream.SetPosition(Block->End);
    }
  }

  void ReadLayer(const TBlock& Block, TContents& Contents) {
    std::vector<std::uint8_t> Info;
    if (FVersion == 3) {
      ReadField(FStream, Block.End, LayerNameSize);
      Info = ReadField(FStream, Block.End, LayerInfoSize);
    } else {
      const std::int64_t End = ChunkEnd(FStream, FVersion, Block.End);
      const std::uint16_t NameLength = GetUInt16LE(ReadField(FStream, Block.End, 2).data());
      MoveTo(FStream, FStream.Position() + NameLength, Block.End);
      Info = ReadField(FStream, Block.End, LayerInfoSize);
      MoveTo(FStream, End, Block.End);
    }
    const std::int64_t BitmapInfoEnd = ChunkEnd(FStream, FVersion, Block.End);
    const std::vector<std::uint8_t> Counts = ReadField(FStream, Block.End, 4);
    if (FVersion > 3) MoveTo(FStream, BitmapInfoEnd, Block.End);

    // Version 3 draws normal layers (0), later versions undefined (0) and
    // raster layers (1); floating selections, vector, adjustment, group and
    // mask layers have no pixels of their own to show here.
    const std::uint8_t Type = Info[0];
    if (Type > (FVersion == 3 ? 0 : 1)) return;
    const auto Field = [&](std::size_t At) { return static_cast<std::int32_t>(GetUInt32LE(&Info[At])); };
    const std::int64_t Left = Field(1), Top = Field(5);
    const std::int64_t SavedLeft = Field(17), SavedTop = Field(21), SavedRight = Field(25), SavedBottom = Field(29);
    TPart Layer;
    Layer.Left = Left + SavedLeft;
    Layer.Top = Top + SavedTop;
    Layer.Width = static_cast<std::uint32_t>(std::clamp<std::int64_t>(SavedRight - SavedLeft, 0, UINT32_MAX));
    Layer.Height = static_cast<std::uint32_t>(std::clamp<std::int64_t>(SavedBottom - SavedTop, 0, UINT32_MAX));
    Layer.Opacity = Info[33];
    Layer.Visible = Info[35] & VisibleFlag;
    Layer.Compression = FAttributes.Compression;
    ReadChannels(Block.End, GetUInt16LE(&Counts[2]), Layer);
    Contents.Layers.push_back(std::move(Layer));
  }

  // Count channel sub-blocks: where their data lie, not the data.
  void ReadChannels(std::int64_t End, std::uint32_t Count, TPart& Part) {
    for (std::uint32_t I = 0; I < Count; ++I) {
      const std::optional<TBlock> Block = ReadBlock(FStream, FVersion, End);
      if (!Block) return;
      ChunkEnd(FStream, FVersion, Block->End);
      const std::vector<std::uint8_t> Info = ReadField(FStream, Block->End, ChannelInfoSize);
      TChannel Channel;
      Channel.Start = FStream.Position();
      Channel.Length = static_cast<std::uint32_t>(
          std::min<std::int64_t>(GetUInt32LE(&Info[0]), std::max<std::int64_t>(Block->End - Channel.Start, 0)));
      Channel.BitmapType = GetUInt16LE(&Info[8]);
      Channel.ChannelType = GetUInt16LE(&Info[10]);
      Part.Channels.push_back(Channel);
      FStream.SetPosition(Block->End);
    }
  }

  // The bank holds attribute blocks, each describing a composite (the full
  // picture or a thumbnail), and the composites' image blocks in the same
  // order. Only a full composite of the picture's size and depth, stored
  // without JPEG, is taken.
  void ReadCompositeBank(const TBlock& Bank, TContents& Contents) {
    MoveTo(FStream, ChunkEnd(FStream, FVersion, Bank.End), Bank.End);
    struct TCompositeAttributes {
      std::uint32_t Width, Height;
      std::uint16_t BitDepth, Compression, Type;
    };
    std::vector<TCompositeAttributes> Described;
    std::size_t Images = 0;
    while (std::optional<TBlock> Block = ReadBlock(FStream, FVersion, Bank.End)) {
      if (Block->ID == CompositeAttributesBlock) {
        ChunkEnd(FStream, FVersion, Block->End);
        const std::vector<std::uint8_t> A = ReadField(FStream, Block->End, CompositeAttributesSize);
        Described.push_back({GetUInt32LE(&A[0]), GetUInt32LE(&A[4]), GetUInt16LE(&A[8]), GetUInt16LE(&A[10]),
                             GetUInt16LE(&A[18])});
      } else if (Block->ID == CompositeImageBlock && Images < Described.size()) {
        const TCompositeAttributes& A = Described[Images++];
        if (A.Type == FullComposite && A.Width == FAttributes.Width && A.Height == FAttributes.Height &&
            A.BitDepth == FAttributes.BitDepth && A.Compression <= 2 && !Contents.Composite) {
          TPart Composite;
          Composite.Width = A.Width;
          Composite.Height = A.Height;
          Composite.Compression = A.Compression;
          const std::int64_t InfoEnd = ChunkEnd(FStream, FVersion, Block->End);
          const std::uint16_t Count = GetUInt16LE(&ReadField(FStream, Block->End, 4)[2]);
          MoveTo(FStream, InfoEnd, Block->End);
          ReadCompositeChannels(Block->End, Count, Composite);
          Contents.Composite = std::move(Composite);
        }
      } else if (Block->ID == JPEGBlock && Images < Described.size()) {
        const TCompositeAttributes& A = Described[Images++];
        if (A.Type == FullComposite && A.Width == FAttributes.Width && A.Height == FAttributes.Height) {
          const std::int64_t InfoEnd = ChunkEnd(FStream, FVersion, Block->End);
          const std::uint32_t Length = GetUInt32LE(ReadField(FStream, Block->End, 4).data());
          MoveTo(FStream, InfoEnd, Block->End);
          const std::int64_t Start = FStream.Position();
          Contents.JPEGComposite = TChannel{Start, static_cast<std::uint32_t>(std::min<std::int64_t>(Length, Block->End - Start))};
        }
      }
      FStream.SetPosition(Block->End);
    }
  }

  // The channels of a composite image block; a palette block may come first.
  void ReadCompositeChannels(std::int64_t End, std::uint16_t Count, TPart& Part) {
    const std::int64_t Start = FStream.Position();
    if (std::optional<TBlock> First = ReadBlock(FStream, FVersion, End); First && First->ID == PaletteBlock) {
      FStream.SetPosition(First->End);
    } else {
      FStream.SetPosition(Start);
    }
    ReadChannels(End, Count, Part);
  }

  TStream& FStream;
  const std::uint16_t FVersion;
  const TAttributes& FAttributes;
};

// Where a part's channels go: colour slots (red, green, blue; grey and
// indices in the first) and transparency. Of two channels for one slot the
// later wins.
constexpr std::size_t AlphaSlot = 3;
using TSlots = std::array<const TChannel*, 4>;

TSlots SlotsOf(const TPart& Part) {
  TSlots Slots{};
  for (const TChannel& C : Part.Channels) {
    const std::size_t Color = C.ChannelType == 0 ? 0 : C.ChannelType - 1u;
    if ((C.BitmapType == LayerImage || C.BitmapType == CompositeImage) && Color < AlphaSlot)
      Slots[Color] = &C;
    else if (C.BitmapType == LayerTransparency || C.BitmapType == CompositeTransparency)
      Slots[AlphaSlot] = &C;
  }
  return Slots;
}

// The bytes of pixel data a part's channels hold.
std::uint64_t DataOf(const TPart& Part) {
  std::uint64_t Bytes = 0;
  for (const TChannel* C : SlotsOf(Part))
    if (C) Bytes += C->Length;
  return Bytes;
}

TPacking PackingOf(std::uint16_t Compression) {
  return Compression == 1 ? TPacking::PSPRuns : Compression == 2 ? TPacking::Deflate : TPacking::Stored;
}

// The rows of a part's channels, decoded side by side, each channel from its
// own place in the file: of each stored row of RowBytes the Keep bytes after
// the first Skip are the ones shown (the columns inside the picture). Rows
// of up to 64 KB are decoded a block of them at a time, which keeps narrow
// layers from costing a round of every decoder per row; wider ones one at a
// time, the bytes outside the picture passed over. Slots without a channel,
// and rows past the end of a channel's data, read as zeros.
class TPartRows {
public:
  TPartRows(TStream& Stream, const TPart& Part, std::size_t RowBytes, std::size_t Skip, std::size_t Keep)
      : FRowBytes(RowBytes),
        FSkip(Skip),
        FKeep(Keep),
        FBlockRows(RowBytes <= BlockBytes ? BlockBytes / std::max<std::size_t>(RowBytes, 1) : 1),
        FStride(FBlockRows > 1 ? RowBytes : Keep) {
    const TSlots Slots = SlotsOf(Part);
    for (std::size_t S = 0; S < Slots.size(); ++S) {
      FRows[S].assign(std::max<std::size_t>(FBlockRows * FStride, 1), 0);
      if (Slots[S])
        FChannels[S].emplace(Stream, Slots[S]->Start, Slots[S]->Start + Slots[S]->Length,
                             PackingOf(Part.Compression), FormatName);
    }
  }

  // Moves to the next row; gives how far into it the data reached (the
  // farthest of the channels), 0 once they have all ended.
  std::size_t Next() {
    if (++FRow >= FBlockRows) Decode();
    std::size_t Reached = 0;
    for (std::size_t S = 0; S < FChannels.size(); ++S) {
      if (!FChannels[S]) continue;
      if (FBlockRows == 1)
        Reached = std::max(Reached, FGot[S]);
      else if (FGot[S] > FRow * FRowBytes)
        Reached = std::max(Reached, std::min(FRowBytes, FGot[S] - FRow * FRowBytes));
    }
    return Reached;
  }

  // The shown bytes of the row of a slot.
  const std::uint8_t* Row(std::size_t Slot) const {
    return FRows[Slot].data() + (FBlockRows > 1 ? FRow * FRowBytes + FSkip : 0);
  }

private:
  static constexpr std::size_t BlockBytes = 64 << 10;

  // The next block of rows of every channel.
  void Decode() {
    FRow = 0;
    for (std::size_t S = 0; S < FChannels.size(); ++S) {
      if (!FChannels[S]) continue;
      TPackedStretch& Channel = *FChannels[S];
      std::uint8_t* const Target = FRows[S].data();
      if (FBlockRows > 1) {
        FGot[S] = Channel.Read(Target, FBlockRows * FRowBytes);
        std::memset(Target + FGot[S], 0, FBlockRows * FRowBytes - FGot[S]);
        continue;
      }
      const std::size_t Before = Channel.Read(nullptr, FSkip);
      const std::size_t Kept = Channel.Read(Target, FKeep);
      std::memset(Target + Kept, 0, FKeep - Kept);
      FGot[S] = Before + Kept + Channel.Read(nullptr, FRowBytes - FSkip - FKeep);
    }
  }

  const std::size_t FRowBytes, FSkip, FKeep;
  const std::size_t FBlockRows;  // rows decoded at a time
  const std::size_t FStride;     // bytes kept of each
  std::size_t FRow = FBlockRows - 1;  // the row shown, in the block
  std::array<std::optional<TPackedStretch>, 4> FChannels;
  std::array<std::vector<std::uint8_t>, 4> FRows;
  std::array<std::size_t, 4> FGot{};  // bytes of the block (or of the row passed) the data gave
};

// The width and height of the first frame header of JPEG data; zero when
// there is none.
std::pair<std::uint32_t, std::uint32_t> JPEGSize(const std::vector<std::uint8_t>& Data) {
  std::size_t At = 2;
  while (At + 9 <= Data.size() && Data[At] == 0xFF) {
    const std::uint8_t Marker = Data[At + 1];
    if (Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC)
      return {GetUInt16BE(&Data[At + 7]), GetUInt16BE(&Data[At + 5])};
    At += 2 + GetUInt16BE(&Data[At + 2]);
  }
  return {0, 0};
}

}  // namespace

TPSPGraphic::TPSPGraphic() : TZuridurArGraphic(FormatName) {}

bool TPSPGraphic::CanLoad(TStream& Stream) {
  std::uint8_t Header[HeaderSize];
  return PeekBytes(Stream, Header, HeaderSize) && DecodeHeader(Header).Valid;
}

bool TPSPGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  std::uint16_t Version = 0;
  const std::optional<TAttributes> A = ReadAttributes(Stream, Version);
  if (!A) return false;
  TImageProperties& P = FImageInfo;
  P.FormatVersion = Version;
  P.ImageWidth = A->Width;
  P.ImageHeight = A->Height;
  const double PerInch = A->ResolutionUnit == 2 ? A->Resolution * 2.54 : A->Resolution;
  P.ResolutionX = P.ResolutionY = static_cast<float>(PerInch);
  P.CompressionKind = CompressionKind(A->Compression);
  if (A->BitDepth == 24) {
    P.SampleBits = 8;
    P.SampleCount = 3;
    P.ColorModel = csRGB;
  } else if (A->BitDepth == 1 || A->BitDepth == 4 || A->BitDepth == 8) {
    P.SampleBits = static_cast<std::uint8_t>(A->BitDepth);
    P.SampleCount = 1;
    P.ColorModel = A->Grey ? csG : csIndexed;
  }
  P.PixelBits = static_cast<std::uint8_t>(P.SampleBits * P.SampleCount);
  return true;
}

namespace {

// Draws Color (blue, green, red) with coverage Alpha over the BGRA pixel
// Target, as the normal blend mode does.
inline void BlendOver(std::uint8_t* Target, const std::uint8_t (&Color)[3], unsigned Alpha) {
  if (Alpha == 0) return;
  if (Alpha == 255) {  // what the sums below come to, without their divisions
    std::copy_n(Color, 3, Target);
    Target[3] = 255;
    return;
  }
  const unsigned Below = Target[3] * (255 - Alpha);  // x 255
  const unsigned Total = Alpha * 255 + Below;          // x 255
  for (int I = 0; I < 3; ++I)
    Target[I] = static_cast<std::uint8_t>((Color[I] * Alpha * 255 + Target[I] * Below + Total / 2) / Total);
  Target[3] = static_cast<std::uint8_t>((Total + 127) / 255);
}

}  // namespace

void TPSPGraphic::LoadImage(TStream& Stream) {
  StartStage(gesPreparing);
  std::uint16_t Version = 0;
  const std::optional<TAttributes> Read = ReadAttributes(Stream, Version);
  if (!Read) RaiseImageErrorFmt(gesInvalidImage, {FormatName});
  const TAttributes& A = *Read;
  const std::int64_t DataBytes = Stream.Remaining();
  if (A.BitDepth != 1 && A.BitDepth != 4 && A.BitDepth != 8 && A.BitDepth != 24)
    RaiseImageErrorFmt(gesInvalidColorFormat, {FormatName});
  if (A.Compression > 2) RaiseImageErrorFmt(gesUnsupportedFeature, {gesCompressionScheme, FormatName});

  TContents Contents = TBlockWalker(Stream, Version, A).Walk();
  // Only parts with pixel data are drawn: a layer without channel data
  // shows nothing, and a file of many such layers would otherwise cost
  // their area each.
  const auto Drawable = [](const TPart& P) { return P.Width > 0 && P.Height > 0 && DataOf(P) > 0; };
  // Indexed pictures, and grey ones below 8 bits, have a single layer in
  // their file: nothing to blend it with.
  const bool SingleLayer = FImageInfo.ColorModel == csIndexed || A.BitDepth < 8;
  std::vector<TPart> Parts;
  if (Contents.Composite && Drawable(*Contents.Composite)) {
    Parts.push_back(std::move(*Contents.Composite));
  } else {
    for (TPart& Layer : Contents.Layers)
      if (Layer.Visible && Drawable(Layer)) Parts.push_back(std::move(Layer));
    if (SingleLayer && Parts.size() > 1) Parts.resize(1);
  }
  const auto Covers = [&](const TPart& P) {
    return P.Left == 0 && P.Top == 0 && P.Width >= A.Width && P.Height >= A.Height && P.Opacity == 255;
  };
  const bool HasAlpha =
      std::any_of(Parts.begin(), Parts.end(), [](const TPart& P) { return SlotsOf(P)[AlphaSlot] != nullptr; });
  // One opaque part over the whole picture keeps the file's layout; layers
  // are drawn into BGRA.
  const bool Direct = SingleLayer || Parts.empty() || (Parts.size() == 1 && Covers(Parts[0]) && !HasAlpha);

  const std::uint64_t Planes = A.BitDepth == 24 ? 3 : 1;
  // A picture that no pixel data of the file draw (its layers hold none, and
  // it has no composite) is refused as one that its data cannot fill.
  const bool Drawn = !Parts.empty() || (Contents.JPEGComposite && Planes == 3);
  const TDataBound Bound{CheckedSize({StoredRowBytes(A.Width, A.BitDepth), A.Height, Planes}), Drawn ? DataBytes : 0,
                         CodingOf(A.Compression)};
  TColorManager& Colors = FColorEngine;
  if (Direct) {
    Colors.SourceOptions = {};
    Colors.SetSourceBitsPerSample(FImageInfo.SampleBits);
    Colors.SetTargetBitsPerSample(FImageInfo.SampleBits);
    Colors.SetSourceSamplesPerPixel(FImageInfo.SampleCount);
    Colors.SetTargetSamplesPerPixel(FImageInfo.SampleCount);
    Colors.SetSourceColorScheme(FImageInfo.ColorModel);
    Colors.SetTargetColorScheme(FImageInfo.ColorModel == csRGB ? csBGR : FImageInfo.ColorModel);
    SetPixelFormat(Colors.GetPixelFormat(1));
    if (FImageInfo.ColorModel != csRGB) {
      if (Contents.PaletteCount > 0 || FImageInfo.ColorModel == csIndexed) {
        // Every index the depth allows has an entry: black where the file
        // gives none.
        const std::uint32_t Count = std::max<std::uint32_t>(Contents.PaletteCount, 1u << A.BitDepth);
        Contents.Palette.resize(4 * std::size_t(Count));
        const void* const Data[] = {Contents.Palette.data()};
        SetPalette(Colors.CreateColorPalette(Data, pfInterlaced8Quad, Count, true));
      } else {
        SetPalette(Colors.CreateGrayscalePalette(false));
      }
    }
  } else {
    SetPixelFormat(pf32bit);
  }
  if (!SetImageSize(A.Width, A.Height, Bound)) return;

  // A picture whose only composite is JPEG and whose layers show nothing of
  // their own (text and shapes are vector layers): the composite is what
  // the author saw.
  if (Parts.empty()) {
    std::vector<std::uint8_t> Data(Contents.JPEGComposite->Length);
    Stream.SetPosition(Contents.JPEGComposite->Start);
    Stream.ReadBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
    if (JPEGSize(Data) != std::pair{A.Width, A.Height}) return;
    TMemoryStream JPEG(std::move(Data));
    TJPEGImage Composite;
    Composite.LoadFromStream(JPEG);
    if (Composite.PixelFormat() != pf24bit || std::uint32_t(Composite.Width()) != A.Width ||
        std::uint32_t(Composite.Height()) != A.Height)
      return;
    StartStage(gesTransfering);
    for (std::uint32_t Y = 0; Y < A.Height; ++Y) {
      std::memcpy(ScanLine(Y), Composite.ScanLine(Y), 3 * std::size_t(A.Width));
      RowDone(Y);
    }
    return;
  }

  // Each part is decoded a row at a time as it is drawn, its channels side
  // by side; of its rows only those the data reach are drawn, so the work
  // is bounded by the data.
  StartStage(gesTransfering);
  if (Direct) {
    const TPart& Part = Parts[0];
    const std::uint32_t Count = std::min(A.Width, Part.Width);
    const std::size_t Keep = A.BitDepth >= 8 ? Count : (std::size_t(Count) * A.BitDepth + 7) / 8;
    TPartRows Rows(Stream, Part, StoredRowBytes(Part.Width, A.BitDepth), 0, Keep);
    for (std::uint32_t Y = 0; Y < std::min(A.Height, Part.Height) && Rows.Next() > 0; ++Y) {
      if (Planes == 3)
        Colors.ConvertRow({Rows.Row(0), Rows.Row(1), Rows.Row(2)}, ScanLine(Y), Count);
      else
        Colors.ConvertRow({Rows.Row(0)}, ScanLine(Y), Count);
      RowDone(Y);
    }
    return;
  }

  // The rows of a part inside the picture, and its columns there, from
  // First on.
  struct TPlace {
    std::int64_t FirstRow, LastRow, First, Last;
  };
  const auto PlaceOf = [&](const TPart& P) {
    return TPlace{std::max<std::int64_t>(0, -P.Top), std::min<std::int64_t>(P.Height, std::int64_t(A.Height) - P.Top),
                  std::max<std::int64_t>(0, -P.Left), std::min<std::int64_t>(P.Width, std::int64_t(A.Width) - P.Left)};
  };
  // Progress: the rows of every part spread over the picture's rows, which
  // are reported once each, in order.
  std::uint64_t Total = 0, Done = 0;
  for (const TPart& P : Parts)
    if (const TPlace At = PlaceOf(P); At.First < At.Last && At.FirstRow < At.LastRow) Total += At.LastRow - At.FirstRow;
  std::uint32_t Reported = 0;
  const auto Drew = [&] {
    ++Done;
    while (Reported < static_cast<double>(Done) / static_cast<double>(Total) * A.Height) RowDone(Reported++);
  };

  for (const TPart& Part : Parts) {
    const TPlace At = PlaceOf(Part);
    if (At.First >= At.Last || At.FirstRow >= At.LastRow) continue;
    const auto Skip = static_cast<std::size_t>(At.First), Keep = static_cast<std::size_t>(At.Last - At.First);
    TPartRows Rows(Stream, Part, StoredRowBytes(Part.Width, A.BitDepth), Skip, Keep);
    const bool Masked = SlotsOf(Part)[AlphaSlot] != nullptr;
    for (std::int64_t R = 0; R < At.LastRow; ++R) {
      const std::size_t Reached = Rows.Next();
      if (Reached == 0) break;  // the data end here: the rest of the part is not drawn
      if (R < At.FirstRow) continue;
      const std::uint8_t* Red = Rows.Row(0);
      const std::uint8_t* Green = Planes == 3 ? Rows.Row(1) : Red;
      const std::uint8_t* Blue = Planes == 3 ? Rows.Row(2) : Red;
      const std::uint8_t* Alpha = Rows.Row(AlphaSlot);
      std::uint8_t* Pixel = ScanLine(static_cast<std::uint32_t>(Part.Top + R)) + 4 * (Part.Left + At.First);
      // Only the columns the data reached.
      const std::size_t Columns = Reached > Skip ? std::min(Keep, Reached - Skip) : 0;
      for (std::size_t X = 0; X < Columns; ++X, Pixel += 4) {
        const std::uint8_t Color[3] = {Blue[X], Green[X], Red[X]};
        BlendOver(Pixel, Color, ((Masked ? Alpha[X] : 255) * Part.Opacity + 127) / 255);
      }
      Drew();
    }
  }
  bool Translucent = false;
  for (std::uint32_t Y = 0; Y < A.Height && !Translucent; ++Y) {
    const std::uint8_t* Row = ScanLine(Y);
    for (std::uint32_t X = 0; X < A.Width && !Translucent; ++X) Translucent = Row[4 * X + 3] != 255;
  }
  SetAlphaFormat(Translucent ? afDefined : afIgnored);
}
