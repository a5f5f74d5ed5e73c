#include "ZuridurAr/ZuridurAr.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "GraphicStrings.h"

DEFINE_GRAPHIC_CLASS(TZuridurArGraphic)

// Ends what a load started, on every path: the reader's load state and the
// open progress stage. A failed load leaves the picture as far as it got;
// one its caller stopped (EAbort, from a progress listener or a stream)
// leaves none, since filling the rows it did not reach would cost about as
// much as the rest of the load the caller no longer wants.
class TZuridurArGraphic::TLoadScope {
public:
  explicit TLoadScope(TZuridurArGraphic& Owner) : FOwner(Owner) {
    FOwner.FSizeChecked = false;
    FOwner.FRowFill = TRowFill::Cleared;
    FOwner.FRowsReached = 0;
  }
  TLoadScope(const TLoadScope&) = delete;
  TLoadScope& operator=(const TLoadScope&) = delete;
  void Stopped() { FStopped = true; }
  ~TLoadScope() {
    FOwner.EndLoad();
    if (FStopped)
      ReleaseQuietly();
    else
      FillRest();
    // A stage listener that throws has had its say: the load is over.
    try {
      FOwner.EndStage();
    } catch (...) {
    }
  }

private:
  // Rows of a reader that writes them all, left unwritten: never shown with
  // what the memory held before.
  void FillRest() noexcept {
    TZuridurArGraphic& G = FOwner;
    const auto Height = static_cast<std::uint32_t>(G.Height());
    if (G.FRowFill == TRowFill::Cleared || G.Empty() || G.FRowsReached >= Height) return;
    try {
      if (G.FRowFill == TRowFill::TopDown)
        G.FillRowsNotReached(G.FRowsReached, Height);
      else
        G.FillRowsNotReached(0, Height - G.FRowsReached);
    } catch (...) {
      // A background fill that fails leaves zeros instead.
      for (std::uint32_t Y = 0; Y < Height; ++Y) std::memset(G.ScanLine(Y), 0, G.RowBytes());
    }
  }

  void ReleaseQuietly() noexcept {
    try {
      FOwner.ReleaseImage();
    } catch (...) {
      // A change listener that throws has had its say.
    }
  }

  TZuridurArGraphic& FOwner;
  bool FStopped = false;
};

TZuridurArGraphic::TZuridurArGraphic(const char* FormatName) : FFormatName(FormatName) {}
TZuridurArGraphic::~TZuridurArGraphic() = default;

bool TZuridurArGraphic::CanLoad(TStream&) { return false; }

bool TZuridurArGraphic::CanLoadFile(const std::string& FileName, TGraphicClass Class) {
  TFileStream Stream(FileName, fmOpenRead);
  return Class->CanLoadStream && Class->CanLoadStream(Stream);
}

bool TZuridurArGraphic::ReadImageProperties(TStream&, std::uint32_t) {
  FImageInfo = TImageProperties{};
  return false;
}

void TZuridurArGraphic::Assign(const TGraphic& Source) {
  if (const auto* Reader = dynamic_cast<const TZuridurArGraphic*>(&Source)) FImageInfo = Reader->FImageInfo;
  TBitmap::Assign(Source);
}

void TZuridurArGraphic::LoadFromResourceID(int ResourceID) {
  TResourceStream Stream(ResourceID);
  LoadFromStream(Stream);
}

void TZuridurArGraphic::LoadFromResourceName(const std::string& ResourceName) {
  TResourceStream Stream(ResourceName);
  LoadFromStream(Stream);
}

void TZuridurArGraphic::LoadFromStream(TStream& Stream) {
  TLoadScope Scope(*this);
  ReleaseImage();
  FStartPosition = Stream.Position();
  FSourceStream = &Stream;
  if (!ReadImageProperties(Stream, 0)) RaiseImageErrorFmt(gesInvalidImage, {FFormatName});
  Stream.SetPosition(FStartPosition);
  FProgressArea = Rect(0, 0, static_cast<std::int32_t>(FImageInfo.ImageWidth), 1);
  try {
    LoadImage(Stream);
  } catch (const EAbort&) {
    Scope.Stopped();
    throw;
  }
  // A reader that sized its picture past SetImageSize has skipped the rule
  // that keeps small files from claiming huge pictures.
  if (!Empty() && !FSizeChecked)
    throw std::logic_error(std::string(ClassName()) + " sized its picture without checking its data");
}

bool TZuridurArGraphic::SetImageSize(std::uint32_t Width, std::uint32_t Height, const TDataBound& Bound,
                                     TRowFill Fill) {
  const auto DataBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(Bound.DataBytes, 0));
  if (!CanFill(Bound.StoredBytes, DataBytes, Bound.Coding))
    RaiseImageErrorFmt(gesImageDataTooShort, {FFormatName, std::int64_t(Width), std::int64_t(Height)});
  FSizeChecked = true;
  SetSize(Width, Height, Fill == TRowFill::Cleared ? TBitmapStorage::Cleared : TBitmapStorage::Undefined);
  FRowFill = Fill;
  FRowsReached = 0;
  // The padding behind each row's pixels is no reader's to write.
  const std::size_t PixelBytes = (std::size_t(Width) * BitsPerPixel() + 7) / 8;
  if (Fill != TRowFill::Cleared && PixelBytes < RowBytes())
    for (std::uint32_t Y = 0; Y < Height; ++Y) std::memset(ScanLine(Y) + PixelBytes, 0, RowBytes() - PixelBytes);
  return !Empty();
}

void TZuridurArGraphic::FillRowsNotReached(std::uint32_t First, std::uint32_t Last) {
  for (std::uint32_t Y = First; Y < Last; ++Y) std::memset(ScanLine(Y), 0, RowBytes());
}

void TZuridurArGraphic::StartStage(const std::string& Message) {
  EndStage();
  FStageOpen = true;
  Progress(psStarting, 0, false, FProgressArea, Message);
}

void TZuridurArGraphic::EndStage() {
  if (!FStageOpen) return;
  FStageOpen = false;
  Progress(psEnding, 0, false, FProgressArea, "");
}

void TZuridurArGraphic::RowDone(std::uint32_t Row) {
  FRowsReached = std::max(FRowsReached, Row + 1);
  // MulDiv works on 32-bit signed values; a picture's rows fit a bitmap's int.
  auto Percent = MulDiv(static_cast<std::int32_t>(Row), 100, static_cast<std::int32_t>(FImageInfo.ImageHeight));
  Progress(psRunning, static_cast<std::uint8_t>(Percent), true, FProgressArea, "");
  OffsetRect(FProgressArea, 0, 1);
}

bool TZuridurArGraphic::ReadRowsInPlace(std::size_t RowBytes, bool BottomUp, const TRowsSource& Read,
                                        const TRowInPlace& Convert) {
  // Small enough for a block to stay in cache between reading and converting.
  constexpr std::size_t BlockBytes = 256 << 10;
  const auto Rows = static_cast<std::uint32_t>(Height());
  if (Rows == 0) return true;
  const auto Line = static_cast<std::ptrdiff_t>(this->RowBytes());
  const std::ptrdiff_t Stride = BottomUp ? -Line : Line;
  const std::size_t PerBlock = BlockBytes / std::max<std::size_t>(RowBytes, 1);
  const auto Block = static_cast<std::uint32_t>(std::clamp<std::size_t>(PerBlock, 1, Rows));
  for (std::uint32_t R = 0; R < Rows; R += Block) {
    const std::uint32_t Count = std::min(Block, Rows - R);
    std::uint8_t* First = ScanLine(BottomUp ? Rows - 1 - R : R);
    const std::int64_t Got = Read(First, Stride, Count);
    for (std::uint32_t I = 0; I < Got; ++I) {
      if (Convert) Convert(First + static_cast<std::ptrdiff_t>(I) * Stride);
      RowDone(R + I);
    }
    if (Got < Count) return false;
  }
  return true;
}

void RaiseImageError(const std::string& Message) { throw EInvalidGraphic(Message); }

void RaiseImageErrorFmt(const std::string& Message, std::initializer_list<TFormatArg> Args) {
  throw EInvalidGraphic(Format(Message, Args));
}
