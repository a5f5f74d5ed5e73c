// Small TIFF files written in the tests of the TIFF and EPS readers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/PictureFiles.h"

namespace TIFFTest {

// A directory entry: its values (rationals as numerator, denominator
// pairs), or with Count set, a count and a value field written as given.
struct TField {
  std::uint16_t Tag;
  std::uint16_t Type;
  std::vector<std::uint32_t> Values;
  std::uint32_t Count = 0;
  std::uint32_t Raw = 0;
};

struct TFile {
  bool Big = false;
  std::vector<TField> Entries;
  std::vector<Bytes> Chunks;  // strips or tiles, stored after the header
  bool Counts = true;         // write their byte counts
  bool Offsets = true;        // and their offsets
  bool Tiled = false;
  bool LoopToSelf = false;    // the directory's next offset is its own
  std::uint32_t SecondOffset = 0;  // when not 0, where the second chunk is said to be
};

inline void Put16(Bytes& B, std::uint16_t V, bool Big) { Big ? PutUInt16BE(B, V) : PutUInt16LE(B, V); }
inline void Put32(Bytes& B, std::uint32_t V, bool Big) { Big ? PutUInt32BE(B, V) : PutUInt32LE(B, V); }

// Width x Height grey 8-bit, uncompressed; element 3 is the compression.
inline std::vector<TField> Grey8(std::uint32_t Width, std::uint32_t Height) {
  return {{256, 4, {Width}}, {257, 4, {Height}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}}};
}

// PackBits data copying Data as it is (at most 128 bytes).
inline Bytes Literal(const Bytes& Data) {
  Bytes B(Data.size() + 1);
  B[0] = static_cast<std::uint8_t>(Data.size() - 1);
  std::copy(Data.begin(), Data.end(), B.begin() + 1);
  return B;
}

inline Bytes Build(const TFile& F) {
  Bytes B = F.Big ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
  B.resize(8);
  std::vector<std::uint32_t> Offsets, Counts;
  for (const Bytes& C : F.Chunks) {
    Offsets.push_back(static_cast<std::uint32_t>(B.size()));
    Counts.push_back(static_cast<std::uint32_t>(C.size()));
    B.insert(B.end(), C.begin(), C.end());
  }
  if (F.SecondOffset) Offsets.at(1) = F.SecondOffset;
  std::vector<TField> Entries = F.Entries;
  if (!F.Chunks.empty() && F.Offsets) Entries.push_back({std::uint16_t(F.Tiled ? 324 : 273), 4, Offsets});
  if (!F.Chunks.empty() && F.Counts) Entries.push_back({std::uint16_t(F.Tiled ? 325 : 279), 4, Counts});
  struct TWritten {
    std::uint32_t Count;
    Bytes Value;
  };
  std::vector<TWritten> Written;
  for (const TField& E : Entries) {
    if (E.Count) {
      Bytes V;
      Put32(V, E.Raw, F.Big);
      Written.push_back({E.Count, V});
      continue;
    }
    Bytes Data;
    for (std::uint32_t V : E.Values) switch (E.Type) {
        case 3: case 8: Put16(Data, static_cast<std::uint16_t>(V), F.Big); break;
        case 4: case 5: case 9: Put32(Data, V, F.Big); break;
        default: Data.push_back(static_cast<std::uint8_t>(V));
      }
    const auto Count = static_cast<std::uint32_t>(E.Type == 5 ? E.Values.size() / 2 : E.Values.size());
    if (Data.size() <= 4) {
      Data.resize(4);
      Written.push_back({Count, Data});
    } else {
      if (B.size() % 2) B.push_back(0);
      Bytes At;
      Put32(At, static_cast<std::uint32_t>(B.size()), F.Big);
      B.insert(B.end(), Data.begin(), Data.end());
      Written.push_back({Count, At});
    }
  }
  if (B.size() % 2) B.push_back(0);
  const auto Directory = static_cast<std::uint32_t>(B.size());
  Put16(B, static_cast<std::uint16_t>(Entries.size()), F.Big);
  for (std::size_t I = 0; I < Entries.size(); ++I) {
    Put16(B, Entries[I].Tag, F.Big);
    Put16(B, Entries[I].Type, F.Big);
    Put32(B, Written[I].Count, F.Big);
    B.insert(B.end(), Written[I].Value.begin(), Written[I].Value.end());
  }
  Put32(B, F.LoopToSelf ? Directory : 0, F.Big);
  Bytes Head;
  Put32(Head, Directory, F.Big);
  std::copy(Head.begin(), Head.end(), B.begin() + 4);
  return B;
}

}  // namespace TIFFTest
