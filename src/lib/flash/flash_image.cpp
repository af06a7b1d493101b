#include "lib/flash/flash_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/huge_pages.h"

namespace {

// Erasing the image touches every page of it, and each first touch of a page is a page fault:
// an image of whole 2 MB pages is taken in huge pages where the system has them, so that the
// 2 MB array faults in once instead of 512 times.
std::uint8_t* AllocateImage(std::uint32_t size) {
  if (void* block = AllocateHugePages(size)) return static_cast<std::uint8_t*>(block);
  return static_cast<std::uint8_t*>(std::malloc(size));
}

}  // namespace

std::uint32_t ArraySizeForSizeField(unsigned sizeField) {
  static constexpr std::uint32_t ARRAY_SIZES[8] = {0x20000,  0x40000,  0x80000, 0x100000,
                                                   0x180000, 0x200000, 0x10000, 0};
  return ARRAY_SIZES[sizeField & 7];
}

Result<std::uint8_t*> FlashImages::Create(std::uint32_t size) {
  images_.reserve(images_.size() + 1);
  std::uint8_t* image = AllocateImage(size);
  if (image == nullptr) {
    char message[80];
    std::snprintf(message, sizeof message,
                  "Cannot allocate memory for the flash image (%lu bytes).\n",
                  static_cast<unsigned long>(size));
    return LineError(message);
  }
  images_.push_back(image);
  std::memset(image, 0xFF, size);
  return image;
}

void FlashImages::Release() {
  for (std::uint8_t* image : images_) std::free(image);
  images_.clear();
}
