// The line formula of the address map that the fast paths of the loaders use, against its
// general mapping (whose worked addresses load_totals_test holds).
#include "lib/flash/address_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// The fast paths place the two lines of a 32-byte pair by one formula; it agrees with the
// general mapping for every pair, in both banks.
TEST(AddressMap, TheLineFormulaOfThePairsIsTheMapping) {
  std::mt19937 random(5);
  for (int round = 0; round < 20000; ++round) {
    const std::uint32_t pair =
        ALTERNATE_START + (static_cast<std::uint32_t>(random()) % 0x7FF00000u & ~31u);
    for (std::uint8_t bank = 0; bank < 2; ++bank) {
      sPlacement place{0, 0x200000, true, bank, false};
      std::uint32_t target = 0;
      ASSERT_TRUE(MapDataAddress(place, pair + 16 * bank, &target)) << std::hex << pair;
      ASSERT_EQ(target, AlternateLineTarget(bank, pair)) << std::hex << pair;
      EXPECT_FALSE(MapDataAddress(place, pair + 16 * (1 - bank), &target)) << std::hex << pair;
    }
  }
}

}  // namespace
