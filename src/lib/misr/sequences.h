// The address sequences of the array integrity check, and the signature of the whole run. The
// engine does not walk the sequences visit by visit: reference.h walks them so, and explains
// why the weights and buckets here give the same words.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/base/error.h"
#include "lib/flash/block_map.h"
#include "lib/flash/run_memory.h"
#include "lib/misr/misr.h"

// The working memory of the signature engine, which a computation writes as it goes: the lines
// selected, their weights, the sums of lines by weight and tables of powers of x. A workspace
// serves one computation at a time and is reused from one check to the next; each thread that
// computes has its own. Its line weights (512 KB) are taken at the first proprietary order, from
// memory, when given, that lives at least as long as the workspace (the workspaces of several
// threads may share it), or else from the heap.
class MisrWorkspace {
 public:
  explicit MisrWorkspace(RunMemory* memory = nullptr);
  ~MisrWorkspace();
  MisrWorkspace(const MisrWorkspace&) = delete;
  MisrWorkspace& operator=(const MisrWorkspace&) = delete;

  struct sScratch;  // laid out by the engine
  sScratch& scratch() { return *scratch_; }

 private:
  std::unique_ptr<sScratch> scratch_;
};

// Extent of the proprietary sequence: 2 MB with interleave or at the high base 0x280000,
// 512 KB otherwise.
std::uint32_t ProprietaryExtent(const sCheckSettings& settings);

// Feeds the line at x into word wordIndex when x lies in a selected block of the check's map.
void VisitOffset(const sCheck& check, std::uint32_t x, sMISR* misr, unsigned wordIndex);

// Sets the five words of misr to what feeding every 16-byte line of the rangeCount ranges of
// image, range after range, in ascending order, into words of zero gives: the
// sequential order over the selected blocks of C Flash and D Flash. The ranges start and end
// on a line.
void FeedSequentialRanges(const std::uint8_t* image, const sBlockRange* ranges,
                          std::uint32_t rangeCount, sMISR* misr, std::uint8_t eccAlgorithm,
                          MisrWorkspace& workspace);

// Sets the five words of misr to what the proprietary order over the extent e (0x80000 or
// 0x200000) gives into words of zero, feeding the visited 16-byte lines of image that one of the
// rangeCount ranges (at most MAX_BLOCK_RANGES) holds: C Flash and D Flash. The ranges start and
// end on a line, sorted by start, not overlapping. The error says that the memory of the line
// weights cannot be had.
Status FeedProprietaryRanges(const std::uint8_t* image, const sBlockRange* ranges,
                             std::uint32_t rangeCount, std::uint32_t e, sMISR* misr,
                             std::uint8_t eccAlgorithm, MisrWorkspace& workspace);

// Zeroes misr, builds the check's block map and computes every MISR word of its flash type in
// its address sequence, from its image. A null misr does nothing. The error is that of the
// block map or of the workspace's memory.
Status ComputeMisrs(sCheck* check, sMISR* misr, MisrWorkspace& workspace);
