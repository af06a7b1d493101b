// The flash array size and the images of the array content.
#pragma once

#include <cstdint>

#include "lib/base/check.h"

// Array size in bytes for a SIZE field (bits 8 to 10 of the MCR value); 0 for the refused 7.
std::uint32_t ArraySizeForSizeField(unsigned sizeField);

// Reads the MCR text into mcrValue and arraySize.
void ValidateMcrValue(const char* text, sCheckSettings* check);

// Allocates an image of size bytes, all 0xFF (erased flash), which lives until
// ReleaseFlashImages. Ends the run when the memory cannot be had.
std::uint8_t* CreateFlashImage(std::uint32_t size);

// Frees every image and marks them absent.
void ReleaseFlashImages();
