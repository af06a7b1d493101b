// The flash array size and the image of the array content.
#pragma once

#include <cstdint>

// The array content: arraySize bytes; offset k holds the byte at effectiveBase + k.
// Null while no image exists.
extern std::uint8_t* FlashImage;

// Array size in bytes for a SIZE field (bits 8 to 10 of the MCR value); 0 for the refused 7.
std::uint32_t ArraySizeForSizeField(unsigned sizeField);

// Reads the MCR text, sets mcrValue and arraySize, and creates the erased image.
void ValidateMcrValue();

// Allocates an image of size bytes, all 0xFF (erased flash). Ends the run when the memory
// cannot be had.
void CreateFlashImage(std::uint32_t size);

// Frees the image, if there is one, and marks it absent.
void ReleaseFlashImage();
