/*
 * Aligns heap memory and advises the Linux kernel on it; other systems get null.
 */
#include "platform/huge_pages.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>

void* AllocateHugePages(std::size_t size) {
  // A size of 3 MB gives null, 4 MB passes; zero never reaches aligned_alloc.
  if (size == 0 || size % HUGE_PAGE_SIZE != 0) return nullptr;
  void* memory = std::aligned_alloc(HUGE_PAGE_SIZE, size);
  if (memory != nullptr) madvise(memory, size, MADV_HUGEPAGE);
  return memory;
}

#else

void* AllocateHugePages(std::size_t) {
  return nullptr;
}

#endif
