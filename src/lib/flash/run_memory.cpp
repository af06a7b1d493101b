#include "lib/flash/run_memory.h"

#include <cstdint>
#include <cstdlib>

#include "platform/huge_pages.h"

namespace {

constexpr std::size_t BLOCK_SIZE = HUGE_PAGE_SIZE;
constexpr std::size_t ALIGNMENT = 64;

}  // namespace

// Each block starts with a header that points to the block before it, so that every block
// can be freed with the RunMemory.
struct RunMemory::sBlockHeader {
  void* allocation;        // what the allocator returned for this block
  sBlockHeader* previous;  // the block handed out before this one, or null
};

namespace {

static_assert(sizeof(RunMemory::sBlockHeader) <= ALIGNMENT,
              "the header fits in front of the first piece");

// A new block with room for size bytes after its header, after previous; its whole size in
// *wanted. Null when it cannot be had.
RunMemory::sBlockHeader* NewBlock(std::size_t size, RunMemory::sBlockHeader* previous,
                                  std::size_t* wanted) {
  if (size > SIZE_MAX - BLOCK_SIZE - 2 * ALIGNMENT) return nullptr;
  *wanted = (size + ALIGNMENT + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE;
  void* allocation = AllocateHugePages(*wanted);
  void* start = allocation;
  if (allocation == nullptr) {
    // Ordinary memory where the system has no huge pages to give.
    allocation = std::malloc(*wanted + ALIGNMENT);
    if (allocation == nullptr) return nullptr;
    start = reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(allocation) + ALIGNMENT - 1) /
                                    ALIGNMENT * ALIGNMENT);
  }
  auto* header = static_cast<RunMemory::sBlockHeader*>(start);
  header->allocation = allocation;
  header->previous = previous;
  return header;
}

}  // namespace

RunMemory::~RunMemory() {
  while (block_ != nullptr) {
    sBlockHeader* previous = block_->previous;
    std::free(block_->allocation);
    block_ = previous;
  }
}

void* RunMemory::Take(std::size_t size) {
  const std::lock_guard<std::mutex> lock(taking_);
  const std::size_t rounded = (size + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
  if (rounded < size) return nullptr;
  if (block_ == nullptr || blockSize_ - blockUsed_ < rounded) {
    std::size_t wanted = 0;
    sBlockHeader* fresh = NewBlock(rounded, block_, &wanted);
    if (fresh == nullptr) return nullptr;
    block_ = fresh;  // what the old block still had is left unused
    blockSize_ = wanted;
    blockUsed_ = ALIGNMENT;
  }
  void* taken = reinterpret_cast<unsigned char*>(block_) + blockUsed_;
  blockUsed_ += rounded;
  return taken;
}
