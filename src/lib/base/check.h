// What every module works with: the setting values, the settings of one check, the selected
// blocks of its array, and the run-wide names of the files.
#pragma once

#include <cstdint>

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

// The validated settings of one check: one signature computation over one array.
struct sCheckSettings {
  std::uint32_t arraySize;
  std::uint8_t flashType;
  std::uint8_t bankIndex;
  std::uint8_t interleaved;
  std::uint8_t eccAlgorithm;
  std::uint16_t mcrValue;
  std::uint8_t addressSequence;
  std::uint32_t lowSelect;  // narrowed to the blocks that exist by BuildBlockMap
  std::uint32_t midSelect;
  std::uint32_t highSelect;
  std::uint32_t lowSelectGiven;  // the masks as given, 0 for an absent one
  std::uint32_t midSelectGiven;
  std::uint32_t highSelectGiven;
  std::uint32_t effectiveBase;
  std::uint32_t baseAddress;

  // Settings of the extensions.
  std::uint8_t requireData;     // 1: a check whose fed lines hold no programmed byte fails
  std::uint8_t hasSlot;         // 1: the check's words are stored in the patched file
  std::uint32_t insertAddress;  // global address of the first signature byte of its slot
  const char* insertSymbol;     // the --insert-symbol text that names the slot; null for none
};

inline constexpr std::uint32_t SPACE_BLOCK_SIZE = 0x20000;  // every mid block, most high blocks
inline constexpr std::uint32_t MAX_BLOCK_RANGES = 100;
inline constexpr std::uint32_t MAX_MID_BLOCKS = 2;
inline constexpr std::uint32_t MAX_HIGH_BLOCKS = 16;  // a 2 MB array without low or mid space

struct sBlockRange {
  std::uint32_t start;  // offset of the block's first byte
  std::uint32_t end;    // offset one past its last byte
};

// The blocks of one array's layout and the selected ones among them.
struct sBlockMap {
  sBlockRange ranges[MAX_BLOCK_RANGES];
  std::uint32_t rangeCount;
  std::uint32_t lowCount;
  const std::uint32_t* lowStarts;  // fixed layout table, null when lowCount is 0
  std::uint32_t midStart;
  std::uint32_t midCount;
  std::uint32_t midStarts[MAX_MID_BLOCKS];
  std::uint32_t midEnd;
  std::uint32_t highCount;
  std::uint32_t highStarts[MAX_HIGH_BLOCKS];
};

// What the loader counted in the file it loaded into one image. A data byte is counted
// whatever its value, 0xFF too; data bytes minus the two kinds of dropped bytes is what reached
// the image.
struct sLoadTotals {
  std::uint64_t dataRecords;   // S1, S2 and S3 records (Intel HEX data records, ELF sections,
                               // a binary file) that carry at least one data byte
  std::uint64_t dataBytes;     // the data bytes they carry
  std::uint64_t outsideArray;  // data bytes whose mapped address lies outside the array
  std::uint64_t otherBank;     // data bytes that the bank mapping gives to the other bank
};

// One check with everything that is computed from: its settings, the image of its array
// (arraySize bytes; offset k holds the byte at effectiveBase + k), what loading that image
// counted, and its block map once BuildBlockMap has run.
struct sCheck {
  const char* name;  // its name in the checks file; null for the check of the command line
  sCheckSettings settings;
  const std::uint8_t* image;
  const sLoadTotals* totals;
  sBlockMap map;
};

// The files of a run, as named on the command line (null when absent), and how the input file
// is read.
struct sRunFiles {
  const char* sRecordPath;
  const char* outPath;
  const char* jsonPath;
  const char* mapPath;
  const char* cFilePath;
  const char* hFilePath;
  const char* patchedPath;
  std::uint8_t inputFormat;     // INPUT_AUTO before loading, the format read after it
  std::uint32_t binaryAddress;  // global address of the first byte of a binary input
};
