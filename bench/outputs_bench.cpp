// What the JSON record adds to a run: the SHA-256 of the S-record file (5 MB, the size of the
// worst-case input), with the plain compression and with the processor's SHA instructions,
// and the facts of every block of a 2 MB array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../tests/support/test_check.h"
#include "lib/analysis/block_facts.h"
#include "lib/flash/block_map.h"
#include "lib/flash/flash_image.h"
#include "lib/hash/sha256.h"
#include "worst_case_input.h"

namespace {

constexpr std::size_t HASHED_BYTES = 5 << 20;

// arg 0: plain C++; arg 1: the SHA instructions.
void BM_Sha256Compress(benchmark::State& state) {
  if (state.range(0) == 1 && !Sha256HasAcceleration()) {
    state.SkipWithError("this processor has no SHA instructions");
    return;
  }
  std::vector<std::uint8_t> data(HASHED_BYTES);
  for (std::size_t k = 0; k < data.size(); ++k)
    data[k] = WorstCaseByte(static_cast<std::uint32_t>(k));
  sSha256 hash;
  Sha256Start(&hash);
  for (auto _ : state) {
    if (state.range(0) == 1) {
      Sha256CompressAccelerated(hash.state, data.data(), data.size() / 64);
    } else {
      Sha256CompressPlain(hash.state, data.data(), data.size() / 64);
    }
    benchmark::DoNotOptimize(hash.state);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(data.size()) *
                          static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Sha256Compress)->ArgName("accelerated")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every block of a 2 MB array (MCR 0x570, all selected) with its programmed bytes.
void BM_ListBlockFacts(benchmark::State& state) {
  testCheck = sCheck{};
  testCheck.settings.mcrValue = 0x570;
  testCheck.settings.arraySize = WORST_CASE_ARRAY_SIZE;
  testCheck.settings.addressSequence = SEQ_SEQUENTIAL;
  testCheck.settings.lowSelect = 0xFF;
  testCheck.settings.midSelect = 0x3;
  testCheck.settings.highSelect = 0xFFF;
  CreateTestImage(testCheck.settings.arraySize);
  for (std::uint32_t k = 0; k < testCheck.settings.arraySize; ++k) testImage[k] = WorstCaseByte(k);
  if (!BuildBlockMap(&testCheck)) std::abort();
  sBlockFact facts[MAX_LAYOUT_BLOCKS];
  for (auto _ : state) {
    benchmark::DoNotOptimize(ListBlockFacts(testCheck, facts));
    benchmark::DoNotOptimize(facts[0].programmedBytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(testCheck.settings.arraySize) *
                          static_cast<std::int64_t>(state.iterations()));
  testImages.Release();
}
BENCHMARK(BM_ListBlockFacts)->Unit(benchmark::kMillisecond);

}  // namespace
