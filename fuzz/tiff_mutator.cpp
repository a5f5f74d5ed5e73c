// libFuzzer's custom mutator for the TIFF target: half the time one field
// (type, count or value) of one entry of the first directory set to one of
// the values TIFFFields gives or to random bits, where random byte changes
// would seldom hit a field whole; otherwise libFuzzer's own mutations.
#include <cstddef>
#include <cstdint>
#include <random>

#include "TIFFFields.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* Data, std::size_t Size, std::size_t MaxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* Data, std::size_t Size, std::size_t MaxSize,
                                               unsigned int Seed) {
  std::minstd_rand Random(Seed);
  const std::vector<std::size_t> Entries = TIFFFields::Entries(Data, Size);
  if (Entries.empty() || Random() % 2 == 0) return LLVMFuzzerMutate(Data, Size, MaxSize);
  const std::size_t Entry = Entries[Random() % Entries.size()];
  const TIFFFields::TField Field = TIFFFields::Fields[Random() % 3];
  const std::size_t Choices = std::size(TIFFFields::Values);
  const std::size_t Choice = Random() % (Choices + 2);
  // Random bits, or small counts and values near the ones files hold.
  const std::uint32_t Value = Choice < Choices      ? TIFFFields::Values[Choice]
                              : Choice == Choices  ? static_cast<std::uint32_t>(Random())
                                                   : static_cast<std::uint32_t>(Random() % 64);
  TIFFFields::Set(Data, Entry, Field, Value);
  return Size;
}
