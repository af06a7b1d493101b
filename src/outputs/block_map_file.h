// The block map file: the blocks of the layout and where the data landed, for a person.
#pragma once

#include <cstdio>

// Writes one row per block of the layout (space, index, offsets, global addresses, size,
// selected, fed, programmed bytes), then the load totals. Needs the block map and the loaded
// image.
void WriteBlockMapFile(std::FILE* stream);
