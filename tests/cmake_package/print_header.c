/* Prints the words of the generated exp_MISR as the report prints its initializer line,
 * through the generated header, with the array const (the target defines
 * TOLVANE_MISR_QUALIFIERS as a firmware that keeps it in flash does). */
#include <stdio.h>

#include "signatures/exp_misr.h"

int main(void) {
  const sMISR* misr = &exp_MISR[0];
  printf("{0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx}\n", (unsigned long)misr->word0,
         (unsigned long)misr->word1, (unsigned long)misr->word2, (unsigned long)misr->word3,
         (unsigned long)misr->word4);
  return (unsigned)(sizeof exp_MISR / sizeof exp_MISR[0]) == 1 ? 0 : 1;
}
