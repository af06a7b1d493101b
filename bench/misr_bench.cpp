// Speed of the signature engine on a whole 2 MB array, and the floor it is measured against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "../tests/support/test_check.h"
#include "lib/flash/flash_image.h"
#include "lib/misr/misr.h"
#include "lib/misr/sequences.h"
#include "worst_case_input.h"

namespace {

// Visits per word of the proprietary sequence with the 2 MB extent.
constexpr std::uint32_t PROPRIETARY_VISITS = 2359399;

// A 2 MB array (MCR 0x570) with every block selected and random content.
void SetUpWholeArray(std::uint8_t flashType, std::uint8_t eccAlgorithm, std::uint8_t sequence) {
  testCheck = sCheck{};
  testCheck.settings.flashType = flashType;
  testCheck.settings.eccAlgorithm = eccAlgorithm;
  testCheck.settings.addressSequence = sequence;
  testCheck.settings.mcrValue = 0x570;
  testCheck.settings.arraySize = WORST_CASE_ARRAY_SIZE;
  testCheck.settings.interleaved = 1;  // extent 2 MB
  testCheck.settings.lowSelect = 0xFF;
  testCheck.settings.midSelect = 0x3;
  testCheck.settings.highSelect = 0xFFF;
  CreateTestImage(testCheck.settings.arraySize);
  for (std::uint32_t k = 0; k < testCheck.settings.arraySize; ++k) testImage[k] = WorstCaseByte(k);
}

void RunComputeMisrs(benchmark::State& state, std::uint64_t feeds) {
  sMISR misr;
  for (auto _ : state) {
    if (!ComputeMisrs(&testCheck, &misr, testWorkspace)) std::abort();
    benchmark::DoNotOptimize(misr);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(feeds) *
                          static_cast<std::int64_t>(state.iterations()));
  testImages.Release();
}

// The worst case: C Flash, proprietary sequence over 2 MB, every visit fed.
void BM_ComputeMisrsProprietary(benchmark::State& state) {
  SetUpWholeArray(FLASH_CF, static_cast<std::uint8_t>(state.range(0)), SEQ_PROPRIETARY);
  RunComputeMisrs(state, 5ull * PROPRIETARY_VISITS);
}
BENCHMARK(BM_ComputeMisrsProprietary)
    ->ArgName("ecc")
    ->Arg(ECC_HM)
    ->Arg(ECC_HS)
    ->Arg(ECC_327)
    ->Unit(benchmark::kMillisecond);

// Part of the blocks in the proprietary sequence over 2 MB, Hsiao: the eight low blocks (the
// lowest 256 KB), and a scattered set (four low blocks and eight high blocks).
void BM_ComputeMisrsProprietarySelected(benchmark::State& state) {
  struct sSelection {
    std::uint32_t low, mid, high;
  };
  constexpr sSelection SELECTIONS[] = {{0xFF, 0, 0}, {0xF, 0, 0xFF0}};
  const sSelection& selection = SELECTIONS[state.range(0)];
  SetUpWholeArray(FLASH_CF, ECC_HS, SEQ_PROPRIETARY);
  testCheck.settings.lowSelect = selection.low;
  testCheck.settings.midSelect = selection.mid;
  testCheck.settings.highSelect = selection.high;
  RunComputeMisrs(state, 5ull * PROPRIETARY_VISITS);  // visits, selected or not
}
BENCHMARK(BM_ComputeMisrsProprietarySelected)
    ->ArgName("set")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_ComputeMisrsSequential(benchmark::State& state) {
  const auto flashType = static_cast<std::uint8_t>(state.range(0));
  SetUpWholeArray(flashType, static_cast<std::uint8_t>(state.range(1)), SEQ_SEQUENTIAL);
  const std::uint64_t lines = WORST_CASE_ARRAY_SIZE / (flashType == FLASH_DFO ? 4 : 16);
  RunComputeMisrs(state, (flashType == FLASH_DFO ? 2 : 5) * lines);
}
BENCHMARK(BM_ComputeMisrsSequential)
    ->ArgNames({"flash", "ecc"})
    ->Args({FLASH_CF, ECC_HM})
    ->Args({FLASH_CF, ECC_HS})
    ->Args({FLASH_DF, ECC_327})
    ->Args({FLASH_DFO, ECC_327})
    ->Unit(benchmark::kMillisecond);

// The floor: one MisrStep chain as long as all the feeds of the worst case, on data words
// already in registers. Each step waits for the one before it.
void BM_MisrStepChain(benchmark::State& state) {
  for (auto _ : state) {
    std::uint32_t misr = 0;
    std::uint32_t a = WorstCaseByte(0) * 0x01010101u;
    std::uint32_t b = WorstCaseByte(1) * 0x01010101u;
    std::uint32_t c = WorstCaseByte(2) * 0x01010101u;
    std::uint32_t d = WorstCaseByte(3) * 0x01010101u;
    std::uint32_t e = WorstCaseByte(4) * 0x01010101u;
    benchmark::DoNotOptimize(misr);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(e);
    for (std::uint32_t n = 0; n < PROPRIETARY_VISITS; ++n) {
      misr = MisrStep(misr, a);
      misr = MisrStep(misr, b);
      misr = MisrStep(misr, c);
      misr = MisrStep(misr, d);
      misr = MisrStep(misr, e);
    }
    benchmark::DoNotOptimize(misr);
  }
  state.SetItemsProcessed(5ll * PROPRIETARY_VISITS * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MisrStepChain)->Unit(benchmark::kMillisecond);

}  // namespace
