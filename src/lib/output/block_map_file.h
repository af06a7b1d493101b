// The block map file: the blocks of the layout and where the data landed, for a person.
#pragma once

#include <string>

#include "lib/base/check.h"

// Appends one row per block of the check's layout (space, index, offsets, global addresses,
// size, selected, fed, programmed bytes), then its load totals. Needs its block map and its
// loaded image.
void WriteBlockMapFile(std::string& out, const sCheck& check, const sRunFiles& files);
