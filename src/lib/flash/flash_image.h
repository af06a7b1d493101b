// The flash array size and the images of the array content.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/base/check.h"
#include "lib/base/error.h"

// Array size in bytes for a SIZE field (bits 8 to 10 of the MCR value); 0 for the refused 7.
std::uint32_t ArraySizeForSizeField(unsigned sizeField);

// The images of the arrays that one owner reads: each is made erased and lives as long as
// the set does, or until Release.
class FlashImages {
 public:
  FlashImages() = default;
  FlashImages(const FlashImages&) = delete;
  FlashImages& operator=(const FlashImages&) = delete;
  ~FlashImages() { Release(); }

  // An image of size bytes, all 0xFF (erased flash); the error says that the memory cannot be
  // had.
  Result<std::uint8_t*> Create(std::uint32_t size);

  // Frees every image of the set.
  void Release();

 private:
  std::vector<std::uint8_t*> images_;
};
