/* The slot of the signature words in the firmware of the two-stage link: five words, as the
 * generated C file declares them, at the symbol tolvane_slot in the section .misr_slot, which
 * the link places outside the blocks that the check reads. */
#ifndef SLOT_TYPE_H
#define SLOT_TYPE_H

#include <stdint.h>

#define TOLVANE_HAVE_SMISR
typedef struct {
  uint32_t word0;
  uint32_t word1;
  uint32_t word2;
  uint32_t word3;
  uint32_t word4;
} sMISR;

extern const sMISR tolvane_slot[1];

#endif
