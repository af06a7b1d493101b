/* Stage 1: the slot holds zeros, a placeholder that tolvane may write its words over. */
#include "slot_type.h"

__attribute__((section(".misr_slot"))) const sMISR tolvane_slot[1] = {{0, 0, 0, 0, 0}};
