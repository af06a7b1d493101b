// The block map file: the blocks of the layout and where the data landed, for a person.
#pragma once

#include <cstdio>

#include "lib/base/check.h"

// Writes one row per block of the check's layout (space, index, offsets, global addresses,
// size, selected, fed, programmed bytes), then its load totals. Needs its block map and its
// loaded image.
void WriteBlockMapFile(std::FILE* stream, const sCheck& check, const sRunFiles& files);
