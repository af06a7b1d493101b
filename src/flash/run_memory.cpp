#include "flash/run_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t BLOCK_SIZE = std::size_t{2} << 20;  // one huge page
constexpr std::size_t ALIGNMENT = 64;

unsigned char* block = nullptr;  // the block being handed out
std::size_t blockUsed = 0;
std::size_t blockSize = 0;

// A new block of at least size bytes, or null.
unsigned char* NewBlock(std::size_t size) {
  if (size > SIZE_MAX - BLOCK_SIZE - ALIGNMENT) return nullptr;
  const std::size_t wanted = (size + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE;
#if defined(__linux__)
  void* memory = std::aligned_alloc(BLOCK_SIZE, wanted);
  if (memory == nullptr) return nullptr;
  madvise(memory, wanted, MADV_HUGEPAGE);  // a hint: the memory is the same without it
#else
  // Aligned by hand: the block is never freed, so its start need not be kept.
  void* raw = std::malloc(wanted + ALIGNMENT);
  if (raw == nullptr) return nullptr;
  void* memory = reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(raw) + ALIGNMENT - 1) /
                                         ALIGNMENT * ALIGNMENT);
#endif
  blockSize = wanted;
  blockUsed = 0;
  return static_cast<unsigned char*>(memory);
}

}  // namespace

void* TakeRunMemory(std::size_t size) {
  const std::size_t rounded = (size + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
  if (rounded < size) return nullptr;
  if (block == nullptr || blockSize - blockUsed < rounded) {
    unsigned char* fresh = NewBlock(rounded);
    if (fresh == nullptr) return nullptr;
    block = fresh;  // what the old block still had is left unused
  }
  void* taken = block + blockUsed;
  blockUsed += rounded;
  return taken;
}
