// Counting the programmed bytes of an image: those that hold a value other than 0xFF, the
// value of erased flash.
#pragma once

#include <cstdint>

// The bytes other than 0xFF in [start, end) of image; any start and end with start <= end.
// Vector code where the processor has it, a portable loop elsewhere.
std::uint32_t CountProgrammedBytes(const std::uint8_t* image, std::uint32_t start,
                                   std::uint32_t end);
