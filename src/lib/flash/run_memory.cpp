#include "lib/flash/run_memory.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t BLOCK_SIZE = std::size_t{2} << 20;  // one huge page
constexpr std::size_t ALIGNMENT = 64;

// Each block starts with a header that points to the block before it, so that every block
// stays reachable until the process ends.
struct sBlockHeader {
  void* allocation;        // what the allocator returned for this block
  sBlockHeader* previous;  // the block handed out before this one, or null
};
static_assert(sizeof(sBlockHeader) <= ALIGNMENT, "the header fits in front of the first piece");

sBlockHeader* block = nullptr;  // the block being handed out
std::size_t blockUsed = 0;
std::size_t blockSize = 0;

// A new block with room for size bytes after its header, or null.
sBlockHeader* NewBlock(std::size_t size) {
  if (size > SIZE_MAX - BLOCK_SIZE - 2 * ALIGNMENT) return nullptr;
  const std::size_t wanted = (size + ALIGNMENT + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE;
#if defined(__linux__)
  void* allocation = std::aligned_alloc(BLOCK_SIZE, wanted);
  if (allocation == nullptr) return nullptr;
  madvise(allocation, wanted, MADV_HUGEPAGE);  // a hint: the memory is the same without it
  void* start = allocation;
#else
  void* allocation = std::malloc(wanted + ALIGNMENT);
  if (allocation == nullptr) return nullptr;
  void* start = reinterpret_cast<void*>(
      (reinterpret_cast<std::uintptr_t>(allocation) + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT);
#endif
  auto* header = static_cast<sBlockHeader*>(start);
  header->allocation = allocation;
  header->previous = block;
  blockSize = wanted;
  blockUsed = ALIGNMENT;
  return header;
}

}  // namespace

void* TakeRunMemory(std::size_t size) {
  // The checks of a checks file are computed on threads of their own, which take memory too.
  static std::mutex taking;
  const std::lock_guard<std::mutex> lock(taking);
  const std::size_t rounded = (size + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
  if (rounded < size) return nullptr;
  if (block == nullptr || blockSize - blockUsed < rounded) {
    sBlockHeader* fresh = NewBlock(rounded);
    if (fresh == nullptr) return nullptr;
    block = fresh;  // what the old block still had is left unused
  }
  void* taken = reinterpret_cast<unsigned char*>(block) + blockUsed;
  blockUsed += rounded;
  return taken;
}
