// Memory in whole huge pages. A large table or image walked by long strides, or touched page
// after page, faults in once a 2 MB page instead of once every 4 KB, and its walk misses the
// translation buffer far less. The platform call lives in huge_pages.cpp, behind its one guard.
#pragma once

#include <cstddef>

inline constexpr std::size_t HUGE_PAGE_SIZE = std::size_t{2} << 20;

// size bytes (a multiple of HUGE_PAGE_SIZE) aligned to a huge page, which on Linux the kernel
// is asked to back with huge pages. The request is only a hint: the memory and its content are
// the same whatever the kernel does with it. Null when the memory cannot be had, and on other
// systems, where the caller takes ordinary memory instead. Freed with std::free.
void* AllocateHugePages(std::size_t size);
