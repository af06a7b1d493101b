// The selected blocks of the array as an ordered table of offset ranges.
#pragma once

#include <cstdint>

#include "lib/base/check.h"
#include "lib/base/error.h"

// Lays out the low, mid and high blocks for the check's mcrValue, arraySize and effectiveBase,
// clips the three masks of its settings to the blocks that exist, and fills its map with the
// selected blocks in ascending order. A layout whose low and mid spaces reach past the array is
// refused.
Status BuildBlockMap(sCheck* check);
