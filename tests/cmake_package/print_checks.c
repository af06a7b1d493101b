/* Prints the words of the arrays of checks.txt as the report prints its initializer lines:
 * a C Flash check of five words and an Optimized D Flash check of two. */
#include <stdint.h>
#include <stdio.h>

typedef struct {
  uint32_t word0;
  uint32_t word1;
  uint32_t word2;
  uint32_t word3;
  uint32_t word4;
} sMISR;

typedef struct {
  uint32_t word0;
  uint32_t word1;
} sMISR_DFO;

extern sMISR firmware[];
extern sMISR_DFO dflash[];

int main(void) {
  printf("{0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx}\n", (unsigned long)firmware[0].word0,
         (unsigned long)firmware[0].word1, (unsigned long)firmware[0].word2,
         (unsigned long)firmware[0].word3, (unsigned long)firmware[0].word4);
  printf("{0x%08lx, 0x%08lx}\n", (unsigned long)dflash[0].word0, (unsigned long)dflash[0].word1);
  return 0;
}
