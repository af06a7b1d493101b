// Run-wide settings: every option text and every validated value of one run.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr std::uint8_t FLASH_CF = 0;   // C Flash
inline constexpr std::uint8_t FLASH_DF = 1;   // D Flash
inline constexpr std::uint8_t FLASH_DFO = 2;  // Optimized D Flash

inline constexpr std::uint8_t ECC_HM = 0;   // Hamming code
inline constexpr std::uint8_t ECC_HS = 1;   // Hsiao
inline constexpr std::uint8_t ECC_327 = 2;  // 32+7 code

inline constexpr std::uint8_t SEQ_PROPRIETARY = 0;
inline constexpr std::uint8_t SEQ_SEQUENTIAL = 1;

// Formats of the input file (--input-format); auto is decided from its content when loading.
inline constexpr std::uint8_t INPUT_AUTO = 0;
inline constexpr std::uint8_t INPUT_SREC = 1;
inline constexpr std::uint8_t INPUT_IHEX = 2;
inline constexpr std::uint8_t INPUT_ELF = 3;
inline constexpr std::uint8_t INPUT_BINARY = 4;

struct sRunSettings {
  // Option texts: references to the command-line arguments themselves, or null when absent.
  const char* sRecordPath;
  const char* flashTypeText;
  const char* mcrText;
  const char* interleavedText;
  const char* bankIndexText;
  const char* eccText;
  const char* sequenceText;
  const char* lowSelectText;
  const char* midSelectText;
  const char* highSelectText;
  const char* outPath;
  const char* baseAddressText;

  // Option texts of the extensions (long names only), null when absent.
  const char* jsonPath;
  const char* mapPath;
  const char* cFilePath;
  const char* requireDataText;
  const char* insertAddressText;
  const char* patchedPath;
  const char* inputFormatText;
  const char* binaryAddressText;

  // Validated settings.
  std::uint32_t arraySize;
  std::uint8_t flashType;
  std::uint8_t bankIndex;
  std::uint8_t interleaved;
  std::uint8_t eccAlgorithm;
  std::uint16_t mcrValue;
  std::uint8_t addressSequence;
  std::uint32_t lowSelect;
  std::uint32_t midSelect;
  std::uint32_t highSelect;
  std::uint32_t effectiveBase;
  std::FILE* outFile;
  std::uint32_t baseAddress;

  // Validated settings of the extensions.
  std::uint8_t requireData;     // 1: a run whose fed lines hold no programmed byte fails
  std::uint32_t insertAddress;  // global address of the first signature byte in the patched file
  std::uint8_t inputFormat;     // as given: INPUT_AUTO to INPUT_BINARY; loading sets the one read
  std::uint32_t binaryAddress;  // global address of the first byte of a binary input
};

// The one instance of the run; zero at start.
extern sRunSettings runSettings;
