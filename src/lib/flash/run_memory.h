// Working memory that a run keeps until it ends.
#pragma once

#include <cstddef>

// Size bytes, aligned to 64, of unspecified content, that stay valid until the process ends;
// null when the memory cannot be had, and the caller uses memory of its own instead. The bytes
// come from blocks that the kernel is asked to back with 2 MB pages where it can: the tables of
// a run then cost one page fault on first touch, instead of one every 4 KB.
void* TakeRunMemory(std::size_t size);
