// The check that the tests of the engine, the loader and the outputs set up by hand: its
// settings, its image and the loading of that image.
#pragma once

#include <cstdint>

#include "lib/base/check.h"
#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"

inline sCheck testCheck;
inline sImageLoad testLoad;
inline std::uint8_t* testImage = nullptr;

// Creates an erased image of size bytes as the image of testCheck, in place of every image
// before it, and prepares its loading by the settings of testCheck as they are now, with the
// totals zero.
inline std::uint8_t* CreateTestImage(std::uint32_t size) {
  ReleaseFlashImages();
  testImage = CreateFlashImage(size);
  testCheck.image = testImage;
  testCheck.totals = &testLoad.totals;
  StartImageLoad(&testLoad, testCheck.settings, testImage);
  return testImage;
}
