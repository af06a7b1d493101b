// The check that the tests of the engine, the loader and the outputs set up by hand: its
// settings, its image and the loading of that image.
#pragma once

#include <cstdint>

#include "lib/base/check.h"
#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/sequences.h"

inline sCheck testCheck;
inline sImageLoad testLoad;
inline std::uint8_t* testImage = nullptr;
inline FlashImages testImages;       // every image that a test made, until it releases them
inline MisrWorkspace testWorkspace;  // the engine's memory for the tests' computations

// An erased image of size bytes among testImages; null when the memory cannot be had.
inline std::uint8_t* CreateErasedImage(std::uint32_t size) {
  Result<std::uint8_t*> image = testImages.Create(size);
  return image.ok() ? *image : nullptr;
}

// Creates an erased image of size bytes as the image of testCheck, in place of every image
// before it, and prepares its loading by the settings of testCheck as they are now, with the
// totals zero.
inline std::uint8_t* CreateTestImage(std::uint32_t size) {
  testImages.Release();
  testImage = CreateErasedImage(size);
  testCheck.image = testImage;
  testCheck.totals = &testLoad.totals;
  StartImageLoad(&testLoad, testCheck.settings, testImage);
  return testImage;
}
