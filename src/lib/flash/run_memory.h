// Working memory that its owner keeps as long as it lives.
#pragma once

#include <cstddef>
#include <mutex>

// Pieces of memory, aligned to 64, that stay valid until the RunMemory is destroyed. The pieces
// come from blocks that the kernel is asked to back with 2 MB pages where it can: the tables of a
// run then cost one page fault on first touch, instead of one every 4 KB. Pieces may be taken
// from several threads at once.
class RunMemory {
 public:
  RunMemory() = default;
  RunMemory(const RunMemory&) = delete;
  RunMemory& operator=(const RunMemory&) = delete;
  ~RunMemory();

  // Size bytes of unspecified content; null when the memory cannot be had, and the caller uses
  // memory of its own instead.
  void* Take(std::size_t size);

  struct sBlockHeader;  // in front of each block

 private:
  std::mutex taking_;
  sBlockHeader* block_ = nullptr;  // the block being handed out
  std::size_t blockUsed_ = 0;
  std::size_t blockSize_ = 0;
};
