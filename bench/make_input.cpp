// Writes the worst-case S-record input: make_input FILE [EXTRA_MB]
// EXTRA_MB adds that many megabytes of data far outside the array.
#include <cstdio>
#include <cstdlib>

#include "worst_case_input.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::printf("usage: %s FILE [EXTRA_MB]\n", argv[0]);
    return 1;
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
