// Speed of the S-record loader on the worst-case input (about 5 MB of S3 records).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "../tests/support/test_check.h"
#include "lib/flash/flash_image.h"
#include "lib/input/file_chunks.h"
#include "lib/input/source_facts.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/sequences.h"
#include "worst_case_input.h"

namespace {

std::string inputPath;

void RemoveInput() {
  if (inputPath.empty()) return;
  std::remove(inputPath.c_str());
  rmdir(inputPath.substr(0, inputPath.rfind('/')).c_str());
}

// The input file, written once into a fresh temporary directory.
const char* WorstCaseInput() {
  if (!inputPath.empty()) return inputPath.c_str();
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tolvane-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return nullptr;
  inputPath = dir + "/worst.s19";
  std::atexit(RemoveInput);
  if (!WriteWorstCaseSRecords(inputPath.c_str(), 0)) return nullptr;
  return inputPath.c_str();
}

// C Flash over a 2 MB array at base 0; arg 1 takes the interleaved mapping of bank 0.
void BM_LoadSRecordFile(benchmark::State& state) {
  const char* path = WorstCaseInput();
  if (path == nullptr) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_CF;
  testCheck.settings.interleaved = static_cast<std::uint8_t>(state.range(0));
  testCheck.settings.arraySize = WORST_CASE_ARRAY_SIZE;
  CreateTestImage(testCheck.settings.arraySize);
  for (auto _ : state) {
    StartImageLoad(&testLoad, testCheck.settings, testImage);
    if (!LoadSRecordFile(path, &testLoad, 1).ok())
      state.SkipWithError("cannot load the input file");
    benchmark::DoNotOptimize(testImage[0]);
  }
  std::FILE* file = std::fopen(path, "r");
  std::fseek(file, 0, SEEK_END);
  state.SetBytesProcessed(std::ftell(file) * static_cast<std::int64_t>(state.iterations()));
  std::fclose(file);
  testImages.Release();
}
BENCHMARK(BM_LoadSRecordFile)
    ->ArgName("interleaved")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// The decoding alone: the same text, already in memory, fed in 64 KB chunks.
void BM_LoadSRecordText(benchmark::State& state) {
  const char* path = WorstCaseInput();
  if (path == nullptr) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_CF;
  testCheck.settings.interleaved = static_cast<std::uint8_t>(state.range(0));
  testCheck.settings.arraySize = WORST_CASE_ARRAY_SIZE;
  CreateTestImage(testCheck.settings.arraySize);
  constexpr std::size_t CHUNK = 1 << 16;
  for (auto _ : state) {
    for (std::size_t i = 0; i < text.size(); i += CHUNK) {
      const std::size_t size = text.size() - i < CHUNK ? text.size() - i : CHUNK;
      LoadSRecordChunk(&testLoad, text.data() + i, size);
    }
    FinishSRecordTokens(&testLoad);
    benchmark::DoNotOptimize(testImage[0]);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) *
                          static_cast<std::int64_t>(state.iterations()));
  testImages.Release();
}
BENCHMARK(BM_LoadSRecordText)
    ->ArgName("interleaved")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// The floor under BM_LoadSRecordFile: the file handed over as the loader gets it, every byte
// read once and nothing decoded.
std::uint64_t readSum;

bool ReadEveryByte(void*, const char* text, std::size_t size) {
  std::uint64_t sum[4] = {};
  std::size_t i = 0;
  for (; size - i >= sizeof sum; i += sizeof sum) {
    std::uint64_t words[4];
    std::memcpy(words, text + i, sizeof words);
    for (unsigned k = 0; k < 4; ++k) sum[k] ^= words[k];
  }
  for (; i < size; ++i) sum[0] += static_cast<unsigned char>(text[i]);
  readSum += sum[0] ^ sum[1] ^ sum[2] ^ sum[3];
  return true;
}

void BM_ReadSRecordFileOnly(benchmark::State& state) {
  const char* path = WorstCaseInput();
  if (path == nullptr) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  std::int64_t size = 0;
  for (auto _ : state) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr || !ForEachFileChunk(file, ReadEveryByte, nullptr)) {
      state.SkipWithError("cannot read the input file");
      if (file != nullptr) std::fclose(file);
      return;
    }
    size = std::ftell(file);
    std::fclose(file);
    benchmark::DoNotOptimize(readSum);
  }
  state.SetBytesProcessed(size * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadSRecordFileOnly)->Unit(benchmark::kMillisecond);

// What the size and SHA-256 of the file for --json-file or --c-file add to loading the worst
// case and computing its words: every block of the interleaved 2 MB array, the proprietary
// sequence. Arg 1 wants the facts; they are taken beside the loader and the engine, and the
// time runs until they are complete.
void BM_LoadAndComputeWithSourceFacts(benchmark::State& state) {
  const char* path = WorstCaseInput();
  if (path == nullptr) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_CF;
  testCheck.settings.interleaved = 1;
  testCheck.settings.mcrValue = 0x570;
  testCheck.settings.arraySize = WORST_CASE_ARRAY_SIZE;
  testCheck.settings.addressSequence = SEQ_PROPRIETARY;
  testCheck.settings.eccAlgorithm = ECC_HS;
  sInputReading reading;
  reading.facts.wanted = state.range(0) == 1;
  CreateTestImage(testCheck.settings.arraySize);
  for (auto _ : state) {
    testCheck.settings.lowSelect = 0xFF;
    testCheck.settings.midSelect = 0x3;
    testCheck.settings.highSelect = 0xFFF;
    StartImageLoad(&testLoad, testCheck.settings, testImage);
    if (!LoadSRecordFile(path, &testLoad, 1, &reading).ok())
      state.SkipWithError("cannot load the input file");
    sMISR misr;
    if (!ComputeMisrs(&testCheck, &misr, testWorkspace)) std::abort();
    benchmark::DoNotOptimize(misr.word[4]);
    benchmark::DoNotOptimize(FinishedSourceFacts(&reading.facts).sha256[0]);
  }
  testImages.Release();
}
BENCHMARK(BM_LoadAndComputeWithSourceFacts)
    ->ArgName("facts")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
