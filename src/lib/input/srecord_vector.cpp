#include "lib/input/srecord_vector.h"

#if TOLVANE_X86_VECTOR

const sHexLineConstants HEX_LINE_CONSTANTS = MakeHexLineConstants();

#endif
