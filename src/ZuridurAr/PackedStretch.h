// The decoded bytes of one stretch of a stream, taken a piece (a row) at a
// time: a channel of a Paint Shop Pro layer, a plane of a Photoshop
// document's deflate stream. Each stretch reads a window of its own from its
// own position, so that several are decoded side by side, each row from
// where the last one ended, and none is ever held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "GraphicCompression/LZ77.h"
#include "GraphicCompression/RunLength.h"
#include "platform/Classes.h"

enum class TPacking { Stored, PSPRuns, Deflate };

class TPackedStretch {
public:
  // The bytes of Stream from Start to End (or to its end, when it ends
  // first), packed as Packing says. FormatName names the format in the
  // message of a deflate stream that fails.
  TPackedStretch(TStream& Stream, std::int64_t Start, std::int64_t End, TPacking Packing, const char* FormatName);
  // Goes on from where Other stands, on its own: fed the same bytes, both
  // give the same bytes. The planes of one deflate stream start from copies
  // made where each begins.
  TPackedStretch(const TPackedStretch& Other);
  TPackedStretch& operator=(const TPackedStretch&) = delete;

  // Decodes the next Count bytes into Target, or passes over them when
  // Target is null; gives how many the data held. Fewer come only where the
  // data end (or a deflate stream does); Target's bytes after them are left
  // as they were. A deflate stream that fails raises gesCompression.
  std::size_t Read(std::uint8_t* Target, std::size_t Count);
  // Whether the data can give no more bytes.
  bool Ended() const { return FEnded; }
  // Whether a deflate stream ended at the last byte read; its end is taken
  // here when it follows that byte.
  bool StreamEnded();
  // Where the first byte that the decoding has not taken lies in the
  // stream; once a deflate stream has ended, the first byte after it.
  std::int64_t Position() const;

private:
  std::size_t Decode(std::uint8_t* Target, std::size_t Count);
  std::size_t Copy(std::uint8_t* Target, std::size_t Count);
  std::size_t Unpack(std::uint8_t* Target, std::size_t Count);
  std::size_t Inflate(std::uint8_t* Target, std::size_t Count);
  // Tops the window up to at least Wanted bytes, or to all the data left.
  void Fill(std::size_t Wanted);
  bool Exhausted() const { return FNext >= FEnd; }
  // The stream position of the first byte not yet given to the decoder.
  std::int64_t Taken() const { return FNext - static_cast<std::int64_t>(VisibleBytes()); }
  const std::uint8_t* Visible() const { return FWindow.data() + FWindowStart; }
  std::size_t VisibleBytes() const { return FWindowEnd - FWindowStart; }
  void ConsumeTo(const std::uint8_t* At) { FWindowStart = static_cast<std::size_t>(At - FWindow.data()); }

  TStream& FStream;
  std::int64_t FNext;  // the stream position of the first byte not yet in the window
  std::int64_t FEnd;
  const TPacking FPacking;
  const char* const FFormatName;
  std::vector<std::uint8_t> FWindow;  // sized at the first read
  std::size_t FWindowStart = 0, FWindowEnd = 0;
  std::vector<std::uint8_t> FScratch;  // where bytes passed over go
  std::optional<TPSPRLEDecoder> FRuns;
  std::optional<TLZ77Decoder> FInflater;
  bool FEnded = false, FStreamEnded = false;
};
