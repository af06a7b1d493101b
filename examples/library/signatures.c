/* The signature words of one check over an S-record file, through the tolvane library.
 *
 *   signatures FILE [OPTIONS]
 *
 * Prints the words of the check's OPTIONS (by default those of the shipped firmware example)
 * over FILE as the initializer row of tolvane's report, then the message that a wrong option
 * gives. Exits with 1 when the words cannot be computed. */
#include <stdint.h>
#include <stdio.h>
#include <tolvane/tolvane.h>

static const char* const FIRMWARE_OPTIONS = "-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1";

int main(int argc, char** argv) {
  uint32_t words[TOLVANE_MAX_WORDS];
  size_t count = 0;
  size_t k;
  char message[256];
  const char* options = argc > 2 ? argv[2] : FIRMWARE_OPTIONS;

  if (argc < 2) {
    fprintf(stderr, "usage: signatures FILE [OPTIONS]\n");
    return 1;
  }
  if (tolvane_signatures(options, argv[1], words, &count, message, sizeof message) != 0) {
    fprintf(stderr, "%s\n", message);
    return 1;
  }
  printf("{");
  for (k = 0; k < count; ++k) printf("%s0x%08lx", k > 0 ? ", " : "", (unsigned long)words[k]);
  printf("}\n");

  /* A SIZE field of 7 names no array: the message that the tool prints for it. */
  if (tolvane_signatures("-t cf -m 0x760 -ba 0x40000 -lo 0x1 -ea hs -as 1", argv[1], words, &count,
                         message, sizeof message) == 0) {
    fprintf(stderr, "the wrong MCR value was accepted\n");
    return 1;
  }
  printf("%s\n", message);
  return 0;
}
