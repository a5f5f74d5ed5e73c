// Device-independent bitmaps and .bmp files assembled byte by byte, for the
// cases the oracles cannot write.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ByteOrder.h"

struct TDIBBuilder {
  std::uint32_t HeaderSize = 40;
  std::int32_t Width = 1;
  std::int32_t Height = 1;  // negative: top-down
  std::uint16_t BitCount = 8;
  std::uint32_t Compression = 0;
  std::uint32_t ColorsUsed = 0;
  std::vector<std::uint32_t> Masks;  // after a 40-byte header, inside a larger one
  std::vector<std::uint8_t> Table;   // stored colour entries
  std::vector<std::uint8_t> Pixels;

  // Info header, masks, colour table and pixels.
  std::vector<std::uint8_t> DIB() const {
    std::vector<std::uint8_t> Out;
    PutUInt32LE(Out, HeaderSize);
    if (HeaderSize == 12) {
      PutUInt16LE(Out, static_cast<std::uint16_t>(Width));
      PutUInt16LE(Out, static_cast<std::uint16_t>(Height));
      PutUInt16LE(Out, 1);
      PutUInt16LE(Out, BitCount);
    } else {
      PutUInt32LE(Out, static_cast<std::uint32_t>(Width));
      PutUInt32LE(Out, static_cast<std::uint32_t>(Height));
      PutUInt16LE(Out, 1);
      PutUInt16LE(Out, BitCount);
      PutUInt32LE(Out, Compression);
      PutUInt32LE(Out, static_cast<std::uint32_t>(Pixels.size()));
      PutUInt32LE(Out, 0);
      PutUInt32LE(Out, 0);
      PutUInt32LE(Out, ColorsUsed);
      PutUInt32LE(Out, 0);
      for (std::uint32_t M : Masks) PutUInt32LE(Out, M);
      // Masks follow a 40-byte header and are inside larger ones; OS/2
      // headers may stop anywhere.
      Out.resize(HeaderSize == 40 ? 40 + 4 * Masks.size() : HeaderSize, 0);
    }
    Out.insert(Out.end(), Table.begin(), Table.end());
    Out.insert(Out.end(), Pixels.begin(), Pixels.end());
    return Out;
  }

  // A .bmp file: the file header, whose pixel offset is right after Table
  // whatever the colour count of the info header, and the DIB.
  std::vector<std::uint8_t> File() const {
    std::vector<std::uint8_t> Body = DIB();
    std::size_t Offset = 14 + Body.size() - Pixels.size();
    std::vector<std::uint8_t> Out{'B', 'M'};
    PutUInt32LE(Out, static_cast<std::uint32_t>(14 + Body.size()));
    PutUInt32LE(Out, 0);
    PutUInt32LE(Out, static_cast<std::uint32_t>(Offset));
    Out.insert(Out.end(), Body.begin(), Body.end());
    return Out;
  }
};
