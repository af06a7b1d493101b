/* Prints the words of the generated exp_MISR as the report prints its initializer line. The
 * generated file is a translation unit of its own; this one declares the record as a firmware
 * header would, with the same five members. */
#include <stdint.h>
#include <stdio.h>

typedef struct {
  uint32_t word0;
  uint32_t word1;
  uint32_t word2;
  uint32_t word3;
  uint32_t word4;
} sMISR;

extern sMISR exp_MISR[];

int main(void) {
  printf("{0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx}\n", (unsigned long)exp_MISR[0].word0,
         (unsigned long)exp_MISR[0].word1, (unsigned long)exp_MISR[0].word2,
         (unsigned long)exp_MISR[0].word3, (unsigned long)exp_MISR[0].word4);
  return 0;
}
