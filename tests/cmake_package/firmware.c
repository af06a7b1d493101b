/* The program of the two-stage link, the same object in both stages: it prints the words that
 * its slot holds as the report prints its initializer line. At stage 1 they are the
 * placeholder's zeros; at stage 2 the words that tolvane computed over stage 1. */
#include <stdio.h>

#include "slot_type.h"

/* Something for the check to read beside the code. */
const uint32_t firmware_table[4] = {0x01020304u, 0xA5A5A5A5u, 0xFFFFFFFFu, 0x00000000u};

int main(void) {
  const sMISR* misr = &tolvane_slot[0];
  printf("{0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx}\n", (unsigned long)misr->word0,
         (unsigned long)misr->word1, (unsigned long)misr->word2, (unsigned long)misr->word3,
         (unsigned long)misr->word4);
  return firmware_table[0] == 0x01020304u ? 0 : 1;
}
