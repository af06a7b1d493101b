// Writes the worst-case input: make_input FILE [EXTRA_MB | ihex | elf]
// EXTRA_MB adds that many megabytes of data far outside the array to the S-records; ihex and elf
// write the same 2 MB of content as Intel HEX or as an ELF file instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "worst_case_input.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::printf("usage: %s FILE [EXTRA_MB | ihex | elf]\n", argv[0]);
    return 1;
  }
  if (argc == 3 && (std::strcmp(argv[2], "ihex") == 0 || std::strcmp(argv[2], "elf") == 0)) {
    const bool ihex = argv[2][0] == 'i';
    if (!(ihex ? WriteWorstCaseIntelHex(argv[1]) : WriteWorstCaseElf(argv[1]))) {
      std::printf("cannot write %s\n", argv[1]);
      return 1;
    }
    return 0;
  }
  const unsigned long extraMb = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
  if (extraMb > 1024) {
    std::printf("EXTRA_MB must be at most 1024\n");
    return 1;
  }
  if (!WriteWorstCaseSRecords(argv[1], static_cast<std::uint32_t>(extraMb << 20))) {
    std::printf("cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
