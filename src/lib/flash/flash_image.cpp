#include "lib/flash/flash_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <vector>

#include "app/exit.h"
#include "lib/base/values.h"

namespace {

// Every image of the run, so that the exit can release them.
std::vector<std::uint8_t*> flashImages;

// Erasing the image touches every page of it, and each first touch of a page is a page fault.
// On Linux an image of whole 2 MB pages is aligned to them and the kernel is asked to back it
// with huge pages, so that the 2 MB array faults in once instead of 512 times. The request is
// only a hint: the memory and its content are the same whatever the kernel does with it.
std::uint8_t* AllocateImage(std::uint32_t size) {
#if defined(__linux__)
  constexpr std::uint32_t HUGE_PAGE_SIZE = 0x200000;
  if (size != 0 && size % HUGE_PAGE_SIZE == 0) {
    void* block = std::aligned_alloc(HUGE_PAGE_SIZE, size);
    if (block != nullptr) {
      madvise(block, size, MADV_HUGEPAGE);
      return static_cast<std::uint8_t*>(block);
    }
  }
#endif
  return static_cast<std::uint8_t*>(std::malloc(size));
}

}  // namespace

std::uint32_t ArraySizeForSizeField(unsigned sizeField) {
  static constexpr std::uint32_t ARRAY_SIZES[8] = {0x20000,  0x40000,  0x80000, 0x100000,
                                                   0x180000, 0x200000, 0x10000, 0};
  return ARRAY_SIZES[sizeField & 7];
}

void ValidateMcrValue(const char* text, sCheckSettings* check) {
  if (text == nullptr) FailWithHint("Missing MCR value argument.");
  const std::uint32_t value = ParseHex(text);
  if (value > 0xFFFF) FailWithHint("Invalid input of MCR value: not 16 bit unsigned integer.");
  check->mcrValue = static_cast<std::uint16_t>(value);
  const unsigned sizeField = (check->mcrValue >> 8) & 7;
  if (sizeField == 7) FailWithHint("Invalid input of MCRValue at SIZE bits.");
  check->arraySize = ArraySizeForSizeField(sizeField);
}

std::uint8_t* CreateFlashImage(std::uint32_t size) {
  flashImages.reserve(flashImages.size() + 1);
  std::uint8_t* image = AllocateImage(size);
  if (image == nullptr) {
    std::printf("Cannot allocate memory for the flash image (%lu bytes).\n",
                static_cast<unsigned long>(size));
    ExitProgram(1);
  }
  flashImages.push_back(image);
  std::memset(image, 0xFF, size);
  return image;
}

void ReleaseFlashImages() {
  for (std::uint8_t* image : flashImages) std::free(image);
  flashImages.clear();
}
