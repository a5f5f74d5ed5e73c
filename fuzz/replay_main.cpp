// Runs saved inputs through a fuzz entry without libFuzzer, for compilers
// that have none and for replaying findings: replay_<ext> FILE...
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream In(argv[i], std::ios::binary);
    std::vector<std::uint8_t> Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::cout << argv[i] << " (" << Data.size() << " bytes)\n";
    LLVMFuzzerTestOneInput(Data.data(), Data.size());
  }
  return 0;
}
