// The address sequences of the array integrity check, and the signature of the whole run.
#pragma once

#include <cstdint>

#include "misr/misr.h"

// Extent of the proprietary sequence: 2 MB with interleave or at the high base 0x280000,
// 512 KB otherwise.
std::uint32_t ProprietaryExtent();

// Feeds the line at x into word wordIndex when x lies in a selected block.
void VisitOffset(std::uint32_t x, sMISR* misr, unsigned wordIndex);

// Zeroes misr, builds the block map and computes every MISR word of the run's flash type in
// the run's address sequence. A null misr does nothing.
void ComputeMisrs(sMISR* misr);
