/* Stage 2: the C file that tolvane wrote over stage 1 defines the slot, const and in the same
 * section, with the words. Its own declaration of the record type is the one of slot_type.h. */
#define TOLVANE_MISR_QUALIFIERS const
#define TOLVANE_MISR_ATTRIBUTES __attribute__((section(".misr_slot")))
#include "fw/slot.c"
