// libFuzzer entry for one reader, chosen by extension at build time: probes
// and loads the input from memory, then reads every decoded row. Any
// failure but the library's own exceptions is a finding.
#include <cstdint>
#include <vector>

#include "ZuridurAr/FileFormatList.h"
#include "platform/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TZuridurArLibrary Library;
  static const bool Limited = (TBitmap::SetPixelLimit(std::int64_t(1) << 22), true);
  (void)Limited;
  TGraphicClass Class = TPicture::FindExtension(FUZZ_EXTENSION);
  if (!Class) return 0;
  TMemoryStream Stream(std::vector<std::uint8_t>(Data, Data + Size));
  if (Class->CanLoadStream) Class->CanLoadStream(Stream);
  std::unique_ptr<TGraphic> Graphic = Class->Create();
  // Pictures stored at several sizes take the largest the pixel limit allows
  // (a Photo-CD pack's 4Base), so their larger decoders are fuzzed too.
  Graphic->SetPreferredSize({1536, 1024});
  try {
    Graphic->LoadFromStream(Stream);
  } catch (const Exception&) {
    return 0;
  }
  // An empty picture may still claim a huge width or height: nothing to read then.
  auto* Bitmap = dynamic_cast<TBitmap*>(Graphic.get());
  if (Bitmap && !Bitmap->Empty()) {
    std::vector<std::uint8_t> Row(static_cast<std::size_t>(Bitmap->Width()) * 4);
    for (int Y = 0; Y < Bitmap->Height(); ++Y) Bitmap->ReadRGBA(Y, Row.data());
  }
  return 0;
}
