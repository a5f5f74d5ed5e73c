#include "ZuridurAr/readers/PCD.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TPCDGraphic)

namespace {

constexpr const char* FormatName = "PCD";
constexpr std::int64_t SectorSize = 2048;
constexpr std::int64_t HeaderSize = 3 * SectorSize;
constexpr std::int64_t BaseOffset = 96 * SectorSize;
constexpr std::size_t ImagePackOffset = 2048;  // "PCD" of an image pack
constexpr std::size_t OrientationOffset = 3586;
constexpr std::size_t ImageTotalOffset = 10;
constexpr std::uint32_t BaseResolution = 2;  // the largest stored uncompressed

// The Base picture as stored: 256 groups, each two luminance rows of 768
// samples and one row of 384 samples of each chroma plane.
constexpr std::uint32_t BaseWidth = 768, BaseHeight = 512;
constexpr std::uint32_t ChromaWidth = BaseWidth / 2;
constexpr std::size_t GroupSize = 2 * BaseWidth + 2 * ChromaWidth;
constexpr std::uint32_t GroupCount = BaseHeight / 2;

bool IsOverview(const std::uint8_t* Bytes) { return std::memcmp(Bytes, "PCD_OPA", 7) == 0; }
bool IsImagePack(const std::uint8_t* Bytes) { return std::memcmp(Bytes + ImagePackOffset, "PCD", 3) == 0; }

struct TPCDHeader {
  bool Overview = false, ImagePack = false;
  std::uint8_t Orientation = 0;  // quarter turns: 1 and 3 turn the picture
  std::uint16_t ImageTotal = 0;
  bool Turned() const { return Orientation == 1 || Orientation == 3; }
};

TPCDHeader ReadHeader(TStream& Stream) {
  std::vector<std::uint8_t> Bytes(HeaderSize);
  Stream.ReadBuffer(Bytes.data(), HeaderSize);
  return {IsOverview(Bytes.data()), IsImagePack(Bytes.data()),
          static_cast<std::uint8_t>(Bytes[OrientationOffset] & 3), GetUInt16BE(&Bytes[ImageTotalOffset])};
}

// A chroma row doubled in width: every sample, and between two neighbours
// their mean rounded up; the last sample twice.
void DoubleRow(const std::uint8_t* In, std::uint8_t* Out) {
  for (std::uint32_t J = 0; J + 1 < ChromaWidth; ++J) {
    Out[2 * J] = In[J];
    Out[2 * J + 1] = static_cast<std::uint8_t>((In[J] + In[J + 1] + 1) / 2);
  }
  Out[BaseWidth - 2] = Out[BaseWidth - 1] = In[ChromaWidth - 1];
}

// The chroma row between two doubled rows P and Q: the mean of the samples
// above and below where those were stored, of the four stored neighbours
// where they were interpolated, and above and below again in the last two
// columns.
void RowBetween(const std::uint8_t* P, const std::uint8_t* Q, std::uint8_t* Out) {
  for (std::uint32_t C = 0; C + 2 < BaseWidth; C += 2) {
    Out[C] = static_cast<std::uint8_t>((P[C] + Q[C] + 1) / 2);
    Out[C + 1] = static_cast<std::uint8_t>((P[C] + P[C + 2] + Q[C] + Q[C + 2] + 2) / 4);
  }
  for (std::uint32_t C = BaseWidth - 2; C < BaseWidth; ++C) Out[C] = static_cast<std::uint8_t>((P[C] + Q[C] + 1) / 2);
}

// The rows of the Base picture with full-resolution chroma, read one group
// ahead of the row asked for: an odd row's chroma lies between the chroma
// rows of its own group and of the next one; the last row keeps its own.
class TBaseRows {
public:
  explicit TBaseRows(TStream& Stream) : FStream(Stream) { ReadGroup(FCurrent); }

  // Luminance, C1 and C2 of picture row Row; rows are asked for in order.
  std::array<const void*, 3> Next(std::uint32_t Row) {
    const std::uint32_t Group = Row / 2;
    if (Row % 2 == 0) {
      if (Group > 0) std::swap(FCurrent, FFollowing);
      return {FCurrent.Raw.data(), FCurrent.Doubled[0].data(), FCurrent.Doubled[1].data()};
    }
    const std::uint8_t* Luminance = FCurrent.Raw.data() + BaseWidth;
    if (Group + 1 == GroupCount) return {Luminance, FCurrent.Doubled[0].data(), FCurrent.Doubled[1].data()};
    ReadGroup(FFollowing);
    for (int Plane = 0; Plane < 2; ++Plane)
      RowBetween(FCurrent.Doubled[Plane].data(), FFollowing.Doubled[Plane].data(), FBetween[Plane].data());
    return {Luminance, FBetween[0].data(), FBetween[1].data()};
  }

private:
  struct TGroup {
    std::array<std::uint8_t, GroupSize> Raw;
    std::array<std::array<std::uint8_t, BaseWidth>, 2> Doubled;  // C1, C2
  };

  void ReadGroup(TGroup& Group) {
    FStream.ReadBuffer(Group.Raw.data(), GroupSize);
    for (int Plane = 0; Plane < 2; ++Plane)
      DoubleRow(Group.Raw.data() + 2 * BaseWidth + Plane * ChromaWidth, Group.Doubled[Plane].data());
  }

  TStream& FStream;
  TGroup FCurrent{}, FFollowing{};
  std::array<std::array<std::uint8_t, BaseWidth>, 2> FBetween{};
};

}  // namespace

TPCDGraphic::TPCDGraphic() : TZuridurArGraphic(FormatName) {}

bool TPCDGraphic::CanLoad(TStream& Stream) {
  std::array<std::uint8_t, ImagePackOffset + 3> Bytes;
  if (Stream.Remaining() <= HeaderSize || !PeekBytes(Stream, Bytes.data(), Bytes.size())) return false;
  return IsOverview(Bytes.data()) || IsImagePack(Bytes.data());
}

bool TPCDGraphic::ReadImageProperties(TStream& Stream, std::uint32_t FrameNumber) {
  TZuridurArGraphic::ReadImageProperties(Stream, FrameNumber);
  const TPCDHeader H = ReadHeader(Stream);
  if (!H.Overview && !H.ImagePack) return false;
  TImageProperties& Info = FImageInfo;
  const std::uint32_t Resolution = H.Overview ? 0 : std::min<std::uint32_t>(FrameNumber, 5);
  Info.HasOverview = H.Overview;
  Info.Rotated = H.Turned();
  Info.ImageWidth = 192u << Resolution;
  Info.ImageHeight = 128u << Resolution;
  if (Info.Rotated) std::swap(Info.ImageWidth, Info.ImageHeight);
  Info.ColorModel = csPhotoYCC;
  Info.SampleBits = 8;
  Info.SampleCount = 3;
  Info.PixelBits = 24;
  Info.CompressionKind = Resolution <= BaseResolution ? ctNone : ctPCDHuffmann;
  Info.ImageTotal = H.ImageTotal;
  return true;
}

void TPCDGraphic::LoadImage(TStream& Stream) {
  const TPCDHeader H = ReadHeader(Stream);
  const bool Turned = H.Turned();
  // The properties describe the Base picture at its stored size, whatever
  // the orientation.
  FImageInfo.ImageWidth = BaseWidth;
  FImageInfo.ImageHeight = BaseHeight;
  FProgressArea = Rect(0, 0, static_cast<std::int32_t>(Turned ? BaseHeight : BaseWidth), 1);
  StartStage(gesPreparing);
  if (H.Overview) RaiseImageErrorFmt(gesUnsupportedFeature, {gesPCDOverview, FormatName});

  TColorManager& Colors = FColorEngine;
  Colors.SetSourceColorScheme(csPhotoYCC);
  Colors.SetSourceBitsPerSample(8);
  Colors.SetSourceSamplesPerPixel(3);
  Colors.SetTargetColorScheme(csBGR);
  Colors.SetTargetBitsPerSample(8);
  Colors.SetTargetSamplesPerPixel(3);
  constexpr float PhotoCDWeights[] = {0.2125f, 0.7154f, 0.0721f};
  Colors.SetYCbCrParameters(PhotoCDWeights, 2, 2);
  SetPixelFormat(pf24bit);

  Stream.SetPosition(FStartPosition + BaseOffset);
  SetImageSize(Turned ? BaseHeight : BaseWidth, Turned ? BaseWidth : BaseHeight,
               {std::size_t(GroupCount) * GroupSize, Stream.Remaining(), StoredCoding});

  StartStage(gesTransfering);
  TBaseRows Rows(Stream);
  std::vector<std::uint8_t> Turning(Turned ? std::size_t(BaseWidth) * 3 : 0);
  std::vector<std::uint8_t*> Lines;
  if (Turned)
    for (std::uint32_t Y = 0; Y < BaseWidth; ++Y) Lines.push_back(ScanLine(Y));
  for (std::uint32_t R = 0; R < BaseHeight; ++R) {
    const std::array<const void*, 3> Planes = Rows.Next(R);
    const std::span<const void* const> Source(Planes);
    if (!Turned) {
      Colors.ConvertRow(Source, ScanLine(R), BaseWidth);
    } else {
      Colors.ConvertRow(Source, Turning.data(), BaseWidth);
      // Orientation 1 turns the picture a quarter counter-clockwise: row R
      // becomes column R, its first pixel at the bottom; 3 turns it
      // clockwise: row R becomes column 511 - R, its first pixel at the top.
      for (std::uint32_t X = 0; X < BaseWidth; ++X) {
        const std::uint32_t Line = H.Orientation == 1 ? BaseWidth - 1 - X : X;
        const std::uint32_t Column = H.Orientation == 1 ? R : BaseHeight - 1 - R;
        std::memcpy(Lines[Line] + 3 * std::size_t(Column), &Turning[3 * std::size_t(X)], 3);
      }
    }
    RowDone(R);
  }
}
