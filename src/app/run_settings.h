// The command line of a run: the text of every option, and the run-wide settings.
#pragma once

#include <cstdio>

#include "lib/base/check.h"

struct sNewOutput;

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
  const char* cSymbolText;  // the name of the array in the C file
  const char* checksPath;
  const char* quietText;         // true: a run that succeeds prints nothing on standard output
  const char* expectPath;        // a file of the words that the run must give
  const char* explainText;       // the words that a device gave, or a file of them
  const char* hFilePath;         // the header of the C file's arrays
  const char* insertSymbolText;  // the ELF symbol of the slot, instead of --insert-address

  // Run-wide settings.
  sNewOutput* outFile;          // the -o file, opened at the start; null when none
  std::uint8_t requireData;     // 1: a check whose fed lines hold no programmed byte fails
  std::uint8_t quiet;           // 1: the report goes to the files only
  std::uint8_t inputFormat;     // as given: INPUT_AUTO to INPUT_BINARY; loading sets the one read
  std::uint32_t binaryAddress;  // global address of the first byte of a binary input
};

// The one instance of the run; zero at start.
extern sRunSettings runSettings;

// The files that the options name, and how the input file is read.
sRunFiles RunFiles();
