/*
 * Decodes the array size from the MCR value and owns the heap buffer that models the flash
 * content. ValidateMcrValue settles the size first, then has the image created, so loading data
 * must come after it.
 */
#include "flash/flash_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/exit.h"
#include "cli/run_settings.h"
#include "cli/validate.h"

std::uint8_t* FlashImage = nullptr;

std::uint32_t ArraySizeForSizeField(unsigned sizeField) {
  static constexpr std::uint32_t ARRAY_SIZES[8] = {0x20000,  0x40000,  0x80000, 0x100000,
                                                   0x180000, 0x200000, 0x10000, 0};
  // The mask keeps the index inside the eight entries.
  return ARRAY_SIZES[sizeField & 7];
}

void ValidateMcrValue() {
  if (runSettings.mcrText == nullptr) FailWithHint("Missing MCR value argument.");
  const std::uint32_t value = ParseHex(runSettings.mcrText);
  if (value > 0xFFFF) FailWithHint("Invalid input of MCR value: not 16 bit unsigned integer.");
  runSettings.mcrValue = static_cast<std::uint16_t>(value);
  // For example, 0x0500 gives field 5 and an array of 0x200000 bytes.
  const unsigned sizeField = (runSettings.mcrValue >> 8) & 7;
  if (sizeField == 7) FailWithHint("Invalid input of MCRValue at SIZE bits.");
  runSettings.arraySize = ArraySizeForSizeField(sizeField);
  CreateFlashImage(runSettings.arraySize);
}

void CreateFlashImage(std::uint32_t size) {
  // Frees a previous image first, so a repeated call does not leak it.
  ReleaseFlashImage();
  FlashImage = static_cast<std::uint8_t*>(std::malloc(size));
  if (FlashImage == nullptr) {
    std::printf("Cannot allocate memory for the flash image (%lu bytes).\n",
                static_cast<unsigned long>(size));
    ExitProgram(1);
  }
  std::memset(FlashImage, 0xFF, size);
}

void ReleaseFlashImage() {
  std::free(FlashImage);
  // Null makes a second release harmless, since free ignores a null pointer.
  FlashImage = nullptr;
}
