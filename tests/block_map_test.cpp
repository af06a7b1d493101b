// Layout of the low, mid and high blocks, clipping of the block masks and the table of
// selected ranges.
#include "lib/flash/block_map.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <vector>

#include "lib/flash/flash_image.h"
#include "support/test_check.h"

namespace {

// Runs BuildBlockMap over chosen and exhaustive register values and compares the ranges and masks
// it leaves behind with expected ones. The tests share one global, testCheck: SetUpRun wipes and
// fills its settings, BuildBlockMap reads them, fills the map and writes the clipped masks back
// over the requested ones, and TableOf copies the map out for comparison. Because the build
// overwrites its own input, the settings have to be set up again before each build. Ranges are
// half-open byte offsets from the start of the array, not flash addresses.
struct Range {
  std::uint32_t start, end;
  bool operator==(const Range& other) const { return start == other.start && end == other.end; }
};

// GoogleTest finds this operator through the argument's namespace, so a failed table comparison
// prints offsets such as [0x8000, 0xc000) instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Range& r) {
  return os << std::hex << "[0x" << r.start << ", 0x" << r.end << ")" << std::dec;
}

// Bit n of a mask selects block n of its own space, so {0x5, 0x2, 0x8} means low blocks 0 and 2,
// mid block 1 and high block 3. The same type holds the requested masks and the clipped ones
// expected after the build.
struct Masks {
  std::uint32_t low, mid, high;
};

// The array size is not a parameter but follows from bits 8 to 10 of mcrValue: 0x370 has 3 there,
// which gives 1 MB, and 0x260 has 2, which gives 512 KB. Assigning a fresh sCheck first keeps
// settings of an earlier row out of this one.
void SetUpRun(std::uint16_t mcrValue, std::uint32_t effectiveBase, Masks masks) {
  testCheck = sCheck{};
  testCheck.settings.mcrValue = mcrValue;
  testCheck.settings.arraySize = ArraySizeForSizeField((mcrValue >> 8) & 7);
  testCheck.settings.effectiveBase = effectiveBase;
  testCheck.settings.lowSelect = masks.low;
  testCheck.settings.midSelect = masks.mid;
  testCheck.settings.highSelect = masks.high;
}

// Reads just the first rangeCount entries, the ones in use, and keeps their order, so a comparison
// also checks the order of the ranges.
std::vector<Range> TableOf(const sBlockMap& map) {
  std::vector<Range> table;
  for (std::uint32_t k = 0; k < map.rangeCount; ++k) {
    table.push_back({map.ranges[k].start, map.ranges[k].end});
  }
  return table;
}

// count blocks of 128 KB from first, the last one running to last.
std::vector<Range> Blocks128K(std::uint32_t first, unsigned count, std::uint32_t last) {
  std::vector<Range> blocks;
  for (unsigned i = 0; i < count; ++i) {
    // Only the last block may differ from 128 KB. Blocks128K(0x50000, 13, 0x200000) starts its
    // 13th block at 0x50000 + 12 * 0x20000 = 0x1D0000 and ends it at 0x200000, which makes it 192
    // KB.
    const std::uint32_t start = first + i * 0x20000;
    blocks.push_back({start, i + 1 == count ? last : start + 0x20000});
  }
  return blocks;
}

// Concatenates without sorting or merging, so the parts must come in the order of the map: low,
// mid, high.
std::vector<Range> Join(std::vector<std::vector<Range>> parts) {
  std::vector<Range> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The low space when bits 4 to 6 of the register value are 7: eight blocks of unequal size, 256 KB
// together, so mid blocks start at 0x40000.
const std::vector<Range> LOW_FIELD_7 = {{0x0, 0x4000},      {0x4000, 0x8000},   {0x8000, 0x10000},
                                        {0x10000, 0x18000}, {0x18000, 0x1C000}, {0x1C000, 0x20000},
                                        {0x20000, 0x30000}, {0x30000, 0x40000}};
// The low space for field 6 is four blocks of 16 KB, so whatever follows starts at 0x10000.
const std::vector<Range> LOW_FIELD_6 = {
    {0x0, 0x4000}, {0x4000, 0x8000}, {0x8000, 0xC000}, {0xC000, 0x10000}};

TEST(BlockMapTest, LayoutsAsRangeTables) {
  constexpr std::uint32_t ALL = 0xFFFFFFFF;
  struct Row {
    const char* name;
    std::uint16_t mcrValue;
    std::uint32_t effectiveBase;
    Masks in;
    std::vector<Range> table;
    Masks out;
  };
  // High blocks take what the low and mid spaces leave, and a rest under 128 KB joins the last
  // one. For 0x260 at base 0, low ends at 0x10000 and mid at 0x50000, leaving 192 KB as a single
  // high block; at base 0x80000 there is no mid space, so 448 KB from 0x10000 become three blocks,
  // the last again 192 KB.
  const Row rows[] = {
      {"1 MB, field 7, the four high blocks",
       0x370,
       0x40000,
       {0, 0, 0xF},
       Blocks128K(0x80000, 4, 0x100000),
       {0, 0, 0xF}},
      {"1 MB, field 7, every block",
       0x370,
       0x40000,
       {0xFF, 0x3, 0xF},
       Join({LOW_FIELD_7, Blocks128K(0x40000, 2, 0x80000), Blocks128K(0x80000, 4, 0x100000)}),
       {0xFF, 0x3, 0xF}},
      {"unselected neighbours still end a block",
       0x370,
       0x40000,
       {0x5, 0x2, 0x8},
       {{0x0, 0x4000}, {0x8000, 0x10000}, {0x60000, 0x80000}, {0xE0000, 0x100000}},
       {0x5, 0x2, 0x8}},
      {"bits outside SIZE, field and bit 0 change nothing",
       0xF37E,
       0x40000,
       {0, 0, 0xF},
       Blocks128K(0x80000, 4, 0x100000),
       {0, 0, 0xF}},
      {"first high block of 1 MB", 0x370, 0x40000, {0, 0, 0x1}, {{0x80000, 0xA0000}}, {0, 0, 1}},
      {"512 KB, field 2, second low block",
       0x220,
       0x40000,
       {0x2, 0, 0},
       {{0x8000, 0xC000}},
       {0x2, 0, 0}},
      {"512 KB, field 2, every block",
       0x220,
       0x40000,
       {ALL, ALL, ALL},
       {{0x0, 0x8000},
        {0x8000, 0xC000},
        {0xC000, 0x10000},
        {0x10000, 0x18000},
        {0x18000, 0x20000},
        {0x20000, 0x40000},
        {0x40000, 0x60000},
        {0x60000, 0x80000}},
       {0x3F, 0x3, 0}},
      {"512 KB, field 1",
       0x210,
       0,
       {ALL, ALL, ALL},
       {{0x0, 0x20000}, {0x20000, 0x40000}, {0x40000, 0x60000}, {0x60000, 0x80000}},
       {0x3, 0x3, 0}},
      {"2 MB, field 6, base 0",
       0x560,
       0,
       {ALL, ALL, ALL},
       Join({LOW_FIELD_6, Blocks128K(0x10000, 2, 0x50000), Blocks128K(0x50000, 13, 0x200000)}),
       {0xF, 0x3, 0x1FFF}},
      {"2 MB, field 6, last high block is 192 KB",
       0x560,
       0,
       {0, 0, 0x1000},
       {{0x1D0000, 0x200000}},
       {0, 0, 0x1000}},
      {"512 KB, field 6, base 0",
       0x260,
       0,
       {ALL, ALL, ALL},
       Join({LOW_FIELD_6, Blocks128K(0x10000, 2, 0x50000), {{0x50000, 0x80000}}}),
       {0xF, 0x3, 0x1}},
      {"512 KB, field 6, base 0x80000: no mid space",
       0x260,
       0x80000,
       {ALL, ALL, ALL},
       Join({LOW_FIELD_6, Blocks128K(0x10000, 3, 0x80000)}),
       {0xF, 0, 0x7}},
      {"512 KB, field 6, base 0x100000: no mid space",
       0x260,
       0x100000,
       {ALL, ALL, ALL},
       Join({LOW_FIELD_6, Blocks128K(0x10000, 3, 0x80000)}),
       {0xF, 0, 0x7}},
      {"512 KB, field 6, base 0x280000 keeps the mid space",
       0x260,
       0x280000,
       {0, ALL, 0},
       Blocks128K(0x10000, 2, 0x50000),
       {0, 0x3, 0}},
      {"512 KB, field 6, first low block", 0x260, 0, {0x1, 0, 0}, {{0x0, 0x4000}}, {0x1, 0, 0}},
      {"1 MB, no low space, bit 0 set",
       0x301,
       0,
       {ALL, ALL, ALL},
       Blocks128K(0x0, 8, 0x100000),
       {0, 0, 0xFF}},
      {"1 MB, no low space, bit 0 clear",
       0x300,
       0,
       {ALL, ALL, ALL},
       Join({Blocks128K(0x0, 2, 0x40000), Blocks128K(0x40000, 6, 0x100000)}),
       {0, 0x3, 0x3F}},
      {"64 KB, field 6: no mid space although bit 0 is clear",
       0x660,
       0,
       {ALL, ALL, ALL},
       LOW_FIELD_6,
       {0xF, 0, 0}},
      {"128 KB, field 6, bit 0 set: the upper 64 KB are in no block",
       0x061,
       0,
       {ALL, ALL, ALL},
       LOW_FIELD_6,
       {0xF, 0, 0}},
      {"128 KB, no low space, bit 0 set", 0x001, 0, {ALL, ALL, ALL}, {{0x0, 0x20000}}, {0, 0, 0x1}},
      {"high mask wider than the high space",
       0x370,
       0x40000,
       {0, 0, 0xFF},
       Blocks128K(0x80000, 4, 0x100000),
       {0, 0, 0xF}},
      {"mid and low masks with no such space", 0x301, 0, {0x3, 0x3, 0}, {}, {0, 0, 0}},
      {"all masks 0", 0x370, 0x40000, {0, 0, 0}, {}, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUpRun(row.mcrValue, row.effectiveBase, row.in);
    EXPECT_TRUE(BuildBlockMap(&testCheck).ok());
    EXPECT_EQ(TableOf(testCheck.map), row.table);
    // The masks are read after the build, so these lines check the clipping: for 0x220, all ones
    // shrink to 0x3F, 0x3 and 0, since six low and two mid blocks already fill the 512 KB.
    EXPECT_EQ(testCheck.settings.lowSelect, row.out.low);
    EXPECT_EQ(testCheck.settings.midSelect, row.out.mid);
    EXPECT_EQ(testCheck.settings.highSelect, row.out.high);
  }
}

TEST(BlockMapTest, RebuildStartsFromAnEmptyMap) {
  SetUpRun(0x370, 0x40000, {0xFF, 0x3, 0xF});
  EXPECT_TRUE(BuildBlockMap(&testCheck).ok());
  // Eight low, two mid and four high blocks are selected.
  ASSERT_EQ(testCheck.map.rangeCount, 14u);
  SetUpRun(0x220, 0x40000, {0x2, 0, 0});
  EXPECT_TRUE(BuildBlockMap(&testCheck).ok());
  EXPECT_EQ(TableOf(testCheck.map), (std::vector<Range>{{0x8000, 0xC000}}));
}

// Whether the low and mid spaces of mcrValue reach past the array, worked out from the layout
// rules: such layouts end the run and are checked apart.
bool LayoutFits(std::uint16_t mcrValue, std::uint32_t arraySize, std::uint32_t effectiveBase) {
  const unsigned field = (mcrValue >> 4) & 7;
  // The mid space begins where the low space ends; fields other than 1, 2, 6 and 7 have no low
  // space, so it begins at 0.
  const std::uint32_t midStart = field == 6                                 ? 0x10000
                                 : (field == 1 || field == 2 || field == 7) ? 0x40000
                                                                            : 0;
  // An array that ends with its low space has no mid space even when bit 0 is clear: 0x660 is a 64
  // KB array with 64 KB of low blocks, and it fits.
  const bool mid = (mcrValue & 1) == 0 && arraySize > midStart && effectiveBase != 0x80000 &&
                   effectiveBase != 0x100000;
  // True means that the layout fits. The mid space is two blocks of 128 KB, 0x40000 together:
  // 0x160 at base 0 needs 0x10000 + 0x40000 = 0x50000 but has 0x40000, so the result is false.
  return midStart + (mid ? 0x40000u : 0u) <= arraySize;
}

TEST(BlockMapTest, EveryFittingMcrValueGivesASaneTable) {
  constexpr std::uint32_t ALL = 0xFFFFFFFF;
  for (std::uint32_t base : {0x0u, 0x40000u, 0x80000u, 0x100000u, 0x280000u}) {
    for (std::uint32_t mcr = 0; mcr <= 0xFFFF; ++mcr) {
      const std::uint16_t mcrValue = static_cast<std::uint16_t>(mcr);
      // The options refuse a SIZE of 7 with a message of their own, as api_test shows for 0x760.
      if (((mcrValue >> 8) & 7) == 7) continue;
      SetUpRun(mcrValue, base, {ALL, ALL, ALL});
      const std::uint32_t arraySize = testCheck.settings.arraySize;
      if (!LayoutFits(mcrValue, arraySize, base)) continue;
      EXPECT_TRUE(BuildBlockMap(&testCheck).ok());

      // A lambda, because the assertions call it only on failure; the loops cover 5 * 65536
      // combinations and would otherwise format text for each check.
      const auto where = [&] {
        return testing::Message() << std::hex << "mcr 0x" << mcr << " base 0x" << base;
      };
      // Checked before the loop below indexes the ranges, and as an ASSERT it leaves the test if
      // the count is too high.
      ASSERT_LE(testCheck.map.rangeCount, MAX_BLOCK_RANGES) << where();
      const unsigned selected =
          static_cast<unsigned>(std::bitset<32>(testCheck.settings.lowSelect).count() +
                                std::bitset<32>(testCheck.settings.midSelect).count() +
                                std::bitset<32>(testCheck.settings.highSelect).count());
      // One range per selected bit. As the masks start as all ones, this holds only if the build
      // has cleared the bits that have no block.
      ASSERT_EQ(testCheck.map.rangeCount, selected) << where();
      for (std::uint32_t k = 0; k < testCheck.map.rangeCount; ++k) {
        const sBlockRange& r = testCheck.map.ranges[k];
        ASSERT_LT(r.start, r.end) << where() << " range " << k;
        // The last range may end before the array does: 0x061 leaves the upper 64 KB of its 128 KB
        // in no block, so equality cannot be asked for.
        ASSERT_LE(r.end, arraySize) << where() << " range " << k;
        ASSERT_EQ(r.start % 16, 0u) << where() << " range " << k;
        ASSERT_EQ(r.end % 16, 0u) << where() << " range " << k;
        // With every block selected the blocks tile the array from offset 0 without gaps.
        const std::uint32_t expectedStart = k == 0 ? 0 : testCheck.map.ranges[k - 1].end;
        ASSERT_EQ(r.start, expectedStart) << where() << " range " << k;
      }
    }
  }
}

// The refusal comes back as a Status with an error and the process goes on, so one loop can try
// all rows. The masks are 0 here, which shows that a layout is refused even when no block is
// selected.
TEST(BlockMapDeathTest, LayoutsReachingPastTheArrayEndTheRun) {
  struct Row {
    std::uint16_t mcrValue;
    std::uint32_t effectiveBase;
  };
  const Row rows[] = {
      {0x070, 0},  // 256 KB low space in a 128 KB array
      {0x610, 0},  // 256 KB low space in a 64 KB array
      {0x060, 0},  // field 6 with two mid blocks in a 128 KB array
      {0x160, 0},  // the same in a 256 KB array
      {0x600, 0},  // no low space, two mid blocks in a 64 KB array
      {0x000, 0},  // the same in a 128 KB array
  };
  for (const Row& row : rows) {
    SetUpRun(row.mcrValue, row.effectiveBase, {0, 0, 0});
    const Status mapped = BuildBlockMap(&testCheck);
    ASSERT_FALSE(mapped.ok()) << std::hex << "mcr 0x" << row.mcrValue;
    EXPECT_EQ(mapped.error().form, Error::Form::WITH_HINT);
    EXPECT_EQ(mapped.error().text,
              "Invalid input of MCR value: the block layout does not fit the array size.");
  }
  // Without the mid space the same field 6 fits the 128 KB array.
  SetUpRun(0x060, 0x80000, {0xF, 0x3, 0x1});
  // The base 0x80000 removes the mid space, so the low blocks end at 0x10000 and 64 KB remain, too
  // little for a high block. The requested mid and high bits therefore add no range, and the high
  // mask is clipped to 0.
  EXPECT_TRUE(BuildBlockMap(&testCheck).ok());
  EXPECT_EQ(TableOf(testCheck.map), LOW_FIELD_6);
  EXPECT_EQ(testCheck.settings.highSelect, 0u);
}

}  // namespace
