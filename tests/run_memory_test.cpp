// Run memory: aligned pieces that never overlap and keep what is written into them, whatever
// mix of sizes is taken, within one block and across several.
#include "lib/flash/run_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(RunMemory, PiecesAreAlignedApartAndKeepTheirBytes) {
  RunMemory memory;
  // small and odd sizes, one larger than a block, and enough in all to need several blocks
  const std::size_t sizes[] = {
      1, 63,     64,     65,      100000, std::size_t{2} << 20, (std::size_t{2} << 20) + 1,
      3, 524288, 131072, 1500000, 7};
  std::vector<unsigned char*> pieces;
  for (std::size_t size : sizes) {
    auto* piece = static_cast<unsigned char*>(memory.Take(size));
    ASSERT_NE(piece, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % 64, 0u) << size;
    std::memset(piece, static_cast<int>(pieces.size() + 1), size);
    pieces.push_back(piece);
  }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const auto mark = static_cast<unsigned char>(k + 1);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < sizes[k]; ++i) wrong += pieces[k][i] != mark;
    EXPECT_EQ(wrong, 0u) << "piece " << k << " of " << sizes[k] << " bytes was overwritten";
  }
}

TEST(RunMemory, SizeBeyondAnyBlockIsRefused) {
  RunMemory memory;
  const std::size_t most = std::numeric_limits<std::size_t>::max();
  // the last one passes the size checks, but no allocator has 4 PB to give
  for (std::size_t size : {most, most - 10, most - (std::size_t{1} << 20), std::size_t{1} << 52}) {
    EXPECT_EQ(memory.Take(size), nullptr) << size;
  }
  // and what is taken afterwards is whole
  auto* piece = static_cast<unsigned char*>(memory.Take(4096));
  ASSERT_NE(piece, nullptr);
  std::memset(piece, 0x5A, 4096);
}

// The pieces of a block follow each other without a gap, so that the tables of a run share its
// 2 MB pages: 31 pieces of 64 KB fit in the first block after its header.
TEST(RunMemory, PiecesOfOneBlockFollowEachOther) {
  RunMemory memory;
  constexpr std::size_t PIECE = std::size_t{64} << 10;
  auto* first = static_cast<unsigned char*>(memory.Take(PIECE));
  ASSERT_NE(first, nullptr);
  for (std::size_t k = 1; k < 31; ++k) {
    EXPECT_EQ(memory.Take(PIECE), first + k * PIECE) << "piece " << k;
  }
}

}  // namespace
